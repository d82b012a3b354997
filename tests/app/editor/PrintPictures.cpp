// The README's pictures of printed output: scripts/screenshots makes them.
//   print-pictures pdf <print file> <pdf>   prints a print file as the print window does
//   print-pictures text <text file> <png>   a plain-text report as the text viewer shows it
#include "AbstractPrint.h"

#include <QApplication>
#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QStringList>

#include <cstdio>
#include <cstring>

namespace {

int textPicture(const char* textFile, const char* png)
{
    QFile in(QString::fromLocal8Bit(textFile));
    if (!in.open(QIODevice::ReadOnly))
        return 1;
    const QStringList lines = QString::fromLatin1(in.readAll()).remove('\r').split('\n');
    QFont font("DejaVu Sans Mono");
    font.setPixelSize(13);
    const QFontMetrics m(font);
    int width = 0;
    for (const QString& l : lines)
        width = std::max(width, m.horizontalAdvance(l));
    QImage image(width + 32, static_cast<int>(lines.size()) * m.lineSpacing() + 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setPen(Qt::black);
    int y = 16 + m.ascent();
    for (const QString& l : lines) {
        p.drawText(16, y, l);
        y += m.lineSpacing();
    }
    p.end();
    return image.save(QString::fromLocal8Bit(png)) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "pdf") != 0 && std::strcmp(argv[1], "text") != 0)) {
        std::fprintf(stderr, "usage: print-pictures pdf <print file> <pdf> | text <text file> <png>\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (std::strcmp(argv[1], "text") == 0)
        return textPicture(argv[2], argv[3]);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromLocal8Bit(argv[3]));
    return quarnel::editor::PrintAbstractFile(argv[2], printer, QFont("DejaVu Sans")) ? 0 : 1;
}
