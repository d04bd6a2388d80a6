// Renders one SVG file into a PNG or ICO image of a given size:
//   render <in.svg> <out.png|out.ico> <size>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

// Exits with 2 for a wrong argument count, and with 1 when the SVG cannot be loaded, the size is
// not positive or the image cannot be written.
int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: render <in.svg> <out> <size>\n");
        return 2;
    }
    QSvgRenderer svg(QString::fromLocal8Bit(argv[1]));
    // Text that is not a number gives 0, which the check below rejects.
    const int size = QByteArray(argv[3]).toInt();
    if (!svg.isValid() || size <= 0) {
        std::fprintf(stderr, "cannot render %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A transparent start keeps whatever the SVG does not paint clear in the output.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Rendering without a target rectangle scales the drawing to fill the whole square image.
    svg.render(&painter);
    painter.end();
    // The writer picks the image format from the output file's suffix.
    QImageWriter writer(QString::fromLocal8Bit(argv[2]));
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], qPrintable(writer.errorString()));
        return 1;
    }
    return 0;
}
