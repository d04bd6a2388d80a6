/*
 * Turns legacy-Markdown message bytes into plain text and a list of entities. parse reads the
 * input once. It copies ordinary bytes into an output buffer, and at each marker it scans ahead to
 * the closing marker. Each entity that is kept is stored as a span of byte offsets into that
 * buffer. Only after the whole input has been read are the spans turned into entities, with byte
 * offsets converted to UTF-16 offsets by decoding prefixes of the output. The first unclosed
 * entity returns an error result whose ok stays false.
 */
#include "LegacyMarkdown.h"

namespace {

bool isMarker(char c)
{
    return c == '_' || c == '*' || c == '`' || c == '[';
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Decodes the prefix and counts UTF-16 code units. For example, "é" (2 bytes) counts 1 and a
// 4-byte emoji counts 2.
int utf16Length(const QByteArray& utf8Prefix)
{
    return QString::fromUtf8(utf8Prefix).size();
}

LegacyMarkdown::Result unclosed(int byteOffset)
{
    LegacyMarkdown::Result r;
    r.error = QStringLiteral("Can't find end of the entity starting at byte offset %1").arg(byteOffset);
    return r;
}

} // namespace

LegacyMarkdown::Result LegacyMarkdown::parse(const QByteArray& in)
{
    struct Span
    {
        char marker;
        bool pre;
        int begin;  // byte offsets into `out`
        int end;
        QByteArray url;
        QByteArray language;
    };

    const int n = in.size();
    // Lookaheads past the end read as '\0', which fails every marker, backtick and line-break
    // test, so the checks below need no bounds test of their own.
    auto at = [&](int k) { return k < n ? in.at(k) : '\0'; };
    QByteArray out;
    out.reserve(n);
    QList<Span> spans;

    for (int i = 0; i < n; ++i) {
        const char c = in.at(i);
        // An escape applies only to a following marker, so "\a" keeps its backslash. Inside an
        // entity the copy loop below takes bytes verbatim, so escapes are not seen there.
        if (c == '\\' && isMarker(at(i + 1))) {
            out += in.at(++i);
            continue;
        }
        if (!isMarker(c)) {
            out += c;
            continue;
        }

        const int entityStart = i;
        char closing = c == '[' ? ']' : c;
        bool pre = false;
        QByteArray language;
        ++i;
        if (c == '`' && at(i) == '`' && at(i + 1) == '`') {
            i += 2;
            pre = true;
            // A word straight after the opening fence, ended by white space,
            // names the language; a line break after the fence is not text.
            int languageEnd = i;
            while (languageEnd < n && !isSpace(in.at(languageEnd)) && in.at(languageEnd) != '`')
                ++languageEnd;
            // The word counts as a language only when white space ends it. In "```py\nx```" the
            // language is "py", but in "```abc```" a backtick ends the word, so "abc" stays as
            // content.
            if (languageEnd != i && languageEnd < n && in.at(languageEnd) != '`') {
                language = in.mid(i, languageEnd - i);
                i = languageEnd;
            }
            if (at(i) == '\n' || at(i) == '\r') {
                // A CR LF or LF CR pair is skipped as one break. In "\n\n" only the first is
                // skipped and the second stays in the text.
                if ((at(i + 1) == '\n' || at(i + 1) == '\r') && at(i) != at(i + 1))
                    i += 2;
                else
                    ++i;
            }
            closing = '`';
        }

        const int begin = out.size();
        // A pre block stops only at a backtick followed by two more; every other entity stops at
        // the first closing character.
        while (i < n && (in.at(i) != closing || (pre && !(at(i + 1) == '`' && at(i + 2) == '`'))))
            out += in.at(i++);
        // Running off the end means the entity never closed. entityStart is the input offset of
        // the opening marker, so "a *b" reports offset 2.
        if (i >= n)
            return unclosed(entityStart);
        // i sits on the first of the three closing backticks; the loop's ++i passes the third.
        if (pre)
            i += 2;

        QByteArray url;
        // i is on ']' here. A link needs '(' right after it, so "[a] (b)" leaves url empty and the
        // " (b)" goes on as ordinary text.
        if (c == '[' && at(i + 1) == '(') {
            const int urlBegin = i + 2;
            int k = urlBegin;
            while (k < n && in.at(k) != ')')
                ++k;
            if (k >= n)
                return unclosed(entityStart);
            url = in.mid(urlBegin, k - urlBegin).trimmed();
            // Leaving i on ')' lets the loop's ++i step past it.
            i = k;
        }

        // An empty entity ("**") or a link without an address is plain text.
        if (out.size() > begin && (c != '[' || !url.isEmpty()))
            spans.append({c, pre, begin, out.size(), url, language});
    }

    Result r;
    r.ok = true;
    r.text = QString::fromUtf8(out);
    for (const Span& s : spans) {
        Entity e;
        switch (s.marker) {
        case '*': e.type = QStringLiteral("bold"); break;
        case '_': e.type = QStringLiteral("italic"); break;
        case '[': e.type = QStringLiteral("text_link"); break;
        default: e.type = s.pre ? QStringLiteral("pre") : QStringLiteral("code"); break;
        }
        // Both ends are measured from the start of the output, so earlier multi-byte text moves
        // the offset by its UTF-16 length, not by its byte length.
        e.offset = utf16Length(out.left(s.begin));
        e.length = utf16Length(out.left(s.end)) - e.offset;
        e.url = QString::fromUtf8(s.url);
        e.language = QString::fromUtf8(s.language);
        r.entities.append(e);
    }
    return r;
}
