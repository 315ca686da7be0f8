// A printed page as a PDF reader sees it, through Debian's poppler-utils (pdfinfo, pdfimages,
// pdffonts, pdftotext, pdftoppm; scripts/setup installs them) and the PDF's own page content.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cmath>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

namespace vx::test {

// Standard output of a tool; `failure` says why there is none.
inline QString RunTool(const QString& tool, const QStringList& args, QString* failure = nullptr) {
    QProcess p;
    p.start(tool, args);
    QString why;
    if (!p.waitForStarted(60000))
        why = tool + QStringLiteral(" did not start (poppler-utils missing? run scripts/setup)");
    else if (!p.waitForFinished(60000))
        why = tool + QStringLiteral(" did not finish");
    else if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        why = tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(p.readAllStandardError());
    if (failure) *failure = why;
    return why.isEmpty() ? QString::fromUtf8(p.readAllStandardOutput()) : QString();
}

inline QString Q(const std::string& s) { return QString::fromStdString(s); }

inline int PdfPageCount(const std::string& pdf) {
    const auto m = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(RunTool("pdfinfo", {Q(pdf)}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// In points, as the page's media box gives it.
inline QSizeF PdfPageSize(const std::string& pdf) {
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts"))
                       .match(RunTool("pdfinfo", {Q(pdf)}));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

struct PdfImage {
    int width = 0, height = 0;
    QString encoding;  // "image" is stored as it is (Flate), "jpeg" is DCT
    bool interpolated = true;
    double xPpi = 0, yPpi = 0;  // image pixels per inch on the page
};

inline std::vector<PdfImage> PdfImages(const std::string& pdf) {
    std::vector<PdfImage> images;
    // page num type width height color comp bpc enc interp object ID x-ppi y-ppi size ratio
    const QStringList lines = RunTool("pdfimages", {"-list", Q(pdf)}).split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(' ', Qt::SkipEmptyParts);
        if (f.size() < 14) continue;
        images.push_back({f[3].toInt(), f[4].toInt(), f[8], f[9] == QStringLiteral("yes"), f[12].toDouble(),
                          f[13].toDouble()});
    }
    return images;
}

// The images as stored in the file, in their own pixels.
inline std::vector<QImage> PdfImagePixels(const std::string& pdf) {
    const TempDir dir("vx-pdfimages");
    RunTool("pdfimages", {"-png", Q(pdf), Q(dir / "i")});
    std::vector<QImage> images;
    for (int k = 0;; ++k) {
        QImage image(Q(dir / QStringLiteral("i-%1.png").arg(k, 3, 10, QLatin1Char('0')).toStdString()));
        if (image.isNull()) break;
        images.push_back(image.convertToFormat(QImage::Format_RGB32));
    }
    return images;
}

struct PdfFont {
    QString name;
    bool embedded = false;
};

inline std::vector<PdfFont> PdfFonts(const std::string& pdf) {
    std::vector<PdfFont> fonts;
    // name type encoding emb sub uni object ID; the type may be two words
    const QStringList lines = RunTool("pdffonts", {Q(pdf)}).split('\n');
    for (int i = 2; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(' ', Qt::SkipEmptyParts);
        if (f.size() < 7) continue;
        fonts.push_back({f[0], f[f.size() - 5] == QStringLiteral("yes")});
    }
    return fonts;
}

// A line of text and its box in points from the page's top-left corner.
struct PdfLine {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;  // its words, separated by one space
};

inline std::vector<PdfLine> PdfLines(const std::string& pdf) {
    const QString xml = RunTool("pdftotext", {"-bbox-layout", Q(pdf), "-"});
    static const QRegularExpression kLineRe(
        QStringLiteral(
            "<line xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">(.*?)</line>"),
        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression kWordRe(QStringLiteral("<word [^>]*>(.*?)</word>"));
    std::vector<PdfLine> lines;
    for (auto it = kLineRe.globalMatch(xml); it.hasNext();) {
        const auto m = it.next();
        QStringList words;
        for (auto w = kWordRe.globalMatch(m.captured(5)); w.hasNext();) words << w.next().captured(1);
        lines.push_back({m.captured(1).toDouble(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                         m.captured(4).toDouble(), words.join(' ')});
    }
    return lines;
}

// The page as poppler draws it at `dpi`.
inline QImage PdfRender(const std::string& pdf, int dpi) {
    const TempDir dir("vx-pdftoppm");
    RunTool("pdftoppm", {"-r", QString::number(dpi), "-singlefile", Q(pdf), Q(dir / "page")});
    return QImage(Q(dir / "page.ppm")).convertToFormat(QImage::Format_RGB32);
}

// The streams of the file that hold drawing operators (not images, fonts or metadata),
// inflated.
inline std::vector<std::string> PdfContentStreams(const std::string& bytes) {
    std::vector<std::string> streams;
    std::size_t at = 0;
    while ((at = bytes.find("stream\n", at)) != std::string::npos) {
        const std::size_t body = at + 7;
        const std::size_t end = bytes.find("endstream", body);
        const std::size_t dictStart = bytes.rfind(" obj", at);
        if (end == std::string::npos || dictStart == std::string::npos) break;
        const std::string dict = bytes.substr(dictStart, at - dictStart);
        at = end + 9;
        if (dict.find("/Subtype /Image") != std::string::npos || dict.find("/Length1") != std::string::npos ||
            dict.find("/Metadata") != std::string::npos || dict.find("/FlateDecode") == std::string::npos)
            continue;
        // qUncompress wants the inflated size first; a guess will do, it grows its buffer.
        QByteArray data("\x00\x10\x00\x00", 4);
        data.append(bytes.data() + body, static_cast<qsizetype>(end - body));
        const QByteArray inflated = qUncompress(data);
        if (inflated.contains(" Tf") || inflated.contains(" cm")) streams.push_back(inflated.toStdString());
    }
    return streams;
}

// The height of every shown text in points: the font size times the vertical scale of the text
// and page matrices in force (pages drawn without rotation).
inline std::vector<double> PdfTextSizes(const std::string& bytes) {
    struct Matrix {
        double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
        Matrix Then(const Matrix& m) const {  // this, then m
            return {a * m.a + b * m.c, a * m.b + b * m.d,       c * m.a + d * m.c,
                    c * m.b + d * m.d, e * m.a + f * m.c + m.e, e * m.b + f * m.d + m.f};
        }
    };
    std::vector<double> sizes;
    for (const std::string& stream : PdfContentStreams(bytes)) {
        std::vector<Matrix> saved;
        Matrix ctm, tm;
        double fontSize = 0;
        std::vector<double> operands;
        for (const QString& token :
             QString::fromStdString(stream).split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
            bool number = false;
            const double v = token.toDouble(&number);
            if (number) {
                operands.push_back(v);
                continue;
            }
            const auto n = operands.size();
            if (token == "q") saved.push_back(ctm);
            if (token == "Q" && !saved.empty()) {
                ctm = saved.back();
                saved.pop_back();
            }
            if (token == "cm" && n >= 6)
                ctm = Matrix{operands[n - 6], operands[n - 5], operands[n - 4],
                             operands[n - 3], operands[n - 2], operands[n - 1]}
                          .Then(ctm);
            if (token == "Tm" && n >= 6)
                tm = {operands[n - 6], operands[n - 5], operands[n - 4],
                      operands[n - 3], operands[n - 2], operands[n - 1]};
            if (token == "BT") tm = {};
            if (token == "Tf" && n >= 1) fontSize = operands[n - 1];
            if (token == "Tj" || token == "TJ") sizes.push_back(std::abs(fontSize * tm.Then(ctm).d));
            if (!token.startsWith('/') && !token.startsWith('<') && !token.startsWith('(') &&
                !token.startsWith('['))
                operands.clear();
        }
    }
    return sizes;
}

}  // namespace vx::test
