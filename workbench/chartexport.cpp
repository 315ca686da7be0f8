/*
 * Draws a QCustomPlot chart into a bitmap or encodes it as PNG, SVG or PDF by the extension of the
 * path. WriteChart first builds the complete file in memory, through RenderChart for pixels or
 * DrawVectorised for vectors, and only then hands the bytes to WriteFileAtomically. A chart that
 * cannot be encoded therefore leaves an existing file at that path as it was.
 */
#include "workbench/chartexport.h"

#include <qcustomplot.h>

#include <QBuffer>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <algorithm>

#include "platform/atomicfile.h"

namespace vx {

ChartFormat ChartFormatForPath(const std::string& path) {
    const QString name = QString::fromStdString(path).toLower();
    const auto slash = name.lastIndexOf('/');
    const auto dot = name.lastIndexOf('.');
    // lastIndexOf gives -1 when nothing is found, so one test covers all cases: "chart" has dot -1
    // and "/a/.png" has slash 2 and dot 3, both refused, while "a.png" has slash -1 and dot 1 and
    // passes.
    if (dot <= slash + 1) return ChartFormat::None;  // no extension, or a name that is only one
    const QString ext = name.mid(dot + 1);
    if (ext == "png") return ChartFormat::Png;
    if (ext == "svg") return ChartFormat::Svg;
    if (ext == "pdf") return ChartFormat::Pdf;
    return ChartFormat::None;
}

QImage RenderChart(QCustomPlot& plot, int width, int height) {
    // A size below 1 is raised to 1, since a QImage without pixels is null and cannot be painted
    // on.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QCPPainter painter(&image);
    plot.toPainter(&painter, image.width(), image.height());
    return image;
}

namespace {

// Lines and text as vectors, for the SVG and PDF files; false when the device cannot be drawn on.
bool DrawVectorised(QCustomPlot& plot, QPaintDevice& device, int width, int height) {
    QCPPainter painter;
    if (!painter.begin(&device)) return false;
    painter.setMode(QCPPainter::pmVectorized);
    plot.toPainter(&painter, width, height);
    // Ends the drawing while the device still exists; the SVG and PDF devices complete their
    // output here.
    painter.end();
    return true;
}

}  // namespace

ExportOutcome WriteChart(QCustomPlot& plot, const std::string& path, int width, int height,
                         std::string& error) {
    const ChartFormat format = ChartFormatForPath(path);
    if (format == ChartFormat::None || width <= 0 || height <= 0) {
        error = "the extension must be png, svg or pdf and the size positive";
        return ExportOutcome::Refused;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    switch (format) {
    case ChartFormat::Png:
        if (!RenderChart(plot, width, height).save(&buffer, "PNG")) {
            error = "cannot encode the chart as PNG";
            return ExportOutcome::Failed;
        }
        break;
    // The braces end the generator's life before the buffer is closed below; the PDF writer is
    // scoped in the same way.
    case ChartFormat::Svg: {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(QSize(width, height));
        svg.setViewBox(QRect(0, 0, width, height));
        svg.setResolution(72);
        if (!DrawVectorised(plot, svg, width, height)) {
            error = "cannot draw the chart as SVG";
            return ExportOutcome::Failed;
        }
        break;
    }
    case ChartFormat::Pdf: {
        QPdfWriter pdf(&buffer);
        pdf.setCreator(QStringLiteral("Vexolan"));
        pdf.setResolution(72);
        // At 72 dots per inch one drawing unit is one point, so the chart fills the page exactly.
        // ExactMatch keeps Qt from replacing the size with a standard paper size close to it.
        pdf.setPageSize(QPageSize(QSizeF(width, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
        pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
        if (!DrawVectorised(plot, pdf, width, height)) {
            error = "cannot draw the chart as PDF";
            return ExportOutcome::Failed;
        }
        break;
    }
    case ChartFormat::None:
        break;
    }
    buffer.close();
    if (!WriteFileAtomically(
            path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), error))
        return ExportOutcome::Failed;
    return ExportOutcome::Written;
}

}  // namespace vx
