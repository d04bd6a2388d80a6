#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Reads a message text the way the Bot API reads parse_mode "Markdown" (the
// legacy flavour): *bold*, _italic_, `code`, ```pre``` (with an optional
// language on the first line) and [text](url). Entities do not nest: inside
// one, every other marker is plain text, and it ends at the first closing
// marker. Outside entities a backslash makes the next _ * ` or [ plain. An
// entity that is opened and never closed makes the whole message fail, which
// is what makes careless texts bounce on the real service.
class LegacyMarkdown
{
public:
    struct Entity
    {
        QString type;      // "bold", "italic", "code", "pre", "text_link"
        int offset = 0;    // in UTF-16 code units of the resulting text
        int length = 0;
        QString url;       // text_link only
        QString language;  // pre only, when given
    };

    struct Result
    {
        bool ok = false;
        QString text;            // the text with the markers taken out
        QList<Entity> entities;
        QString error;           // "Can't find end of the entity starting at byte offset N"
    };

    // Takes UTF-8 bytes; offsets in an error are byte offsets into them.
    static Result parse(const QByteArray& utf8);
};
