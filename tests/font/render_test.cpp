// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The font payload is a font Qt can load and draw: it registers as family "Quol", and text in
// the scripts it covers comes out in its own glyphs, not as its empty-glyph box. The sample is
// also saved as quol-render.png in the build folder, for a look by eye. Beside its source,
// Lato Regular, it has the same line height and ascent, so that text sits on the same lines;
// both are drawn line by line into quol-beside-lato.png.
#include <QByteArray>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <utility>

// Failure messages show text, not UTF-16 code units.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

const QStringList kSampleLines = {
    QStringLiteral("The quick brown fox jumps over the lazy dog. 0123456789"),
    QStringLiteral("Zażółć gęślą jaźń · Příliš žluťoučký kůň · Ærøskøbing, façade, naïve, Tiếng Việt"),
    QStringLiteral("Ξεσκεπάζω την ψυχοφθόρα βδελυγμία · ΑΒΓΔ ΩΨ"),
    QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю · Ґ Є Ї Ў"),
};
const char32_t kObjectReplacement = 0xFFFC;
// A letter Lato has but Quol leaves out (Greek Extended): Quol draws it as its .notdef box.
const char32_t kNotInQuol = 0x1F00;

QByteArray readPayload()
{
    QFile file(QStringLiteral(QUOL_FONT_FILE));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// One family alone: without font merging, a character Quol lacks shows as Quol's .notdef.
QFont familyFont(const QString &family, int pixelSize)
{
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QFont quolFont(int pixelSize)
{
    return familyFont(QStringLiteral("Quol"), pixelSize);
}

int inkPixels(const QImage &image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(line[x]) < 128;
    }
    return ink;
}

// One glyph drawn straight from the font, so that no layout rule about a character (U+FFFC is
// an inline-object placeholder to Qt's text layout) decides whether it shows.
QImage drawGlyph(const QRawFont &raw, quint32 glyph)
{
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(Qt::white);
    QGlyphRun run;
    run.setRawFont(raw);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(8, 72)});
    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.drawGlyphRun(QPointF(0, 0), run);
    return image;
}

quint32 glyphFor(const QRawFont &raw, char32_t c)
{
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&c, 1));
    return glyphs.size() == 1 ? glyphs.front() : 0;
}

class QuolRender : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        payload_ = new QByteArray(readPayload());
        id_ = QFontDatabase::addApplicationFontFromData(*payload_);
    }
    static void TearDownTestSuite()
    {
        if (id_ != -1)
            QFontDatabase::removeApplicationFont(id_);
        delete payload_;
    }
    void SetUp() override
    {
        ASSERT_FALSE(payload_->isEmpty()) << "cannot read " << QUOL_FONT_FILE;
        ASSERT_NE(id_, -1) << "Qt refused the font " << QUOL_FONT_FILE;
    }

    static QByteArray *payload_;
    static int id_;
};

QByteArray *QuolRender::payload_ = nullptr;
int QuolRender::id_ = -1;

TEST_F(QuolRender, RegistersAsFamilyQuolRegular)
{
    EXPECT_EQ(QFontDatabase::applicationFontFamilies(id_), QStringList{QStringLiteral("Quol")});
    EXPECT_TRUE(QFontDatabase::styles(QStringLiteral("Quol")).contains(QStringLiteral("Regular")));
    const QFontInfo info(quolFont(24));
    EXPECT_EQ(info.family(), QStringLiteral("Quol")) << "Qt substituted another font";
    EXPECT_FALSE(info.bold());
    EXPECT_FALSE(info.italic());
}

TEST_F(QuolRender, SampleTextDrawsInQuolOwnGlyphs)
{
    const QRawFont raw(*payload_, 64);
    ASSERT_TRUE(raw.isValid());
    ASSERT_FALSE(raw.supportsCharacter(kNotInQuol)) << "the comparison needs a character Quol lacks";
    const QImage notdef = drawGlyph(raw, 0);
    ASSERT_EQ(drawGlyph(raw, glyphFor(raw, kNotInQuol)), notdef);
    ASSERT_GT(inkPixels(notdef), 100) << "Quol's .notdef box should show";

    std::set<char32_t> chars;
    for (const QString &line : kSampleLines)
        for (char32_t c : line.toUcs4())
            if (c != U' ')
                chars.insert(c);
    chars.insert(kObjectReplacement);
    for (char32_t c : chars) {
        const QString shown = QString::fromUcs4(&c, 1);
        const quint32 glyph = glyphFor(raw, c);
        EXPECT_NE(glyph, 0u) << "no glyph for U+" << std::hex << unsigned(c) << " " << shown.toStdString();
        const QImage image = drawGlyph(raw, glyph);
        EXPECT_GT(inkPixels(image), 20) << "U+" << std::hex << unsigned(c) << " draws nothing";
        EXPECT_NE(image, notdef) << "U+" << std::hex << unsigned(c) << " draws as the .notdef box";
    }
}

TEST_F(QuolRender, SampleIsInkedAndSavedForInspection)
{
    const QFont font = quolFont(36);
    ASSERT_EQ(QFontInfo(font).family(), QStringLiteral("Quol"));
    const QFontMetrics metrics(font);
    const QRawFont raw = QRawFont::fromFont(font);
    ASSERT_TRUE(raw.isValid());
    const int lines = int(kSampleLines.size()) + 1;
    QImage image(1600, 24 + lines * metrics.lineSpacing(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    int baseline = 12 + metrics.ascent();
    for (const QString &line : kSampleLines) {
        painter.drawText(QPointF(16, baseline), line);
        const QImage drawn = image.copy(0, baseline - metrics.ascent(), image.width(),
                                        metrics.lineSpacing());
        EXPECT_GT(inkPixels(drawn), line.size() * 10) << line.toStdString();
        baseline += metrics.lineSpacing();
    }
    // The last line: "U+FFFC", the object replacement glyph, and for comparison the .notdef box
    // that a character Quol lacks gets.
    const QString label = QStringLiteral("U+FFFC ");
    painter.drawText(QPointF(16, baseline), label);
    qreal x = 16 + metrics.horizontalAdvance(label);
    for (quint32 glyph : {glyphFor(raw, kObjectReplacement), quint32(0)}) {
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes({glyph});
        run.setPositions({QPointF(x, baseline)});
        painter.drawGlyphRun(QPointF(0, 0), run);
        x += raw.advancesForGlyphIndexes(QList<quint32>{glyph}).front().x() + 24;
    }
    painter.drawText(QPointF(x, baseline), QStringLiteral("(left: U+FFFC, right: .notdef)"));
    painter.end();

    const QString path = QStringLiteral(QUOL_RENDER_DIR "/quol-render.png");
    ASSERT_TRUE(image.save(path)) << "cannot write " << path.toStdString();
    EXPECT_GT(inkPixels(QImage(path)), 5000);
}

// Lato's kerning where it is strongest: capitals before round and diagonal letters, in each
// script Quol kerns.
const QString kKerningLine = QStringLiteral("AVATAR Tomáš Ťava Wolf · Γράφω ΓΑΤΑ Τώρα · Где Гора Учёба · Tiếng Việt Yến");

// The first and last rows with ink of a line of text set top-aligned in a box of lineHeight,
// counted from the top of the box; accents may stand above it, descenders below.
std::pair<int, int> inkRows(const QFont &font, const QString &text, int width, int lineHeight)
{
    QImage image(width, 3 * lineHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, lineHeight, width, lineHeight), Qt::AlignLeft | Qt::AlignTop, text);
    painter.end();
    int first = -1;
    int last = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        if (std::any_of(line, line + width, [](QRgb pixel) { return qGray(pixel) < 128; })) {
            if (first < 0)
                first = y - lineHeight;
            last = y - lineHeight;
        }
    }
    return {first, last};
}

class QuolBesideLato : public QuolRender {
protected:
    static void SetUpTestSuite()
    {
        QuolRender::SetUpTestSuite();
        latoId_ = QFontDatabase::addApplicationFont(QStringLiteral(LATO_FONT_FILE));
    }
    static void TearDownTestSuite()
    {
        if (latoId_ != -1)
            QFontDatabase::removeApplicationFont(latoId_);
        QuolRender::TearDownTestSuite();
    }
    void SetUp() override
    {
        QuolRender::SetUp();
        ASSERT_NE(latoId_, -1) << "Qt refused " << LATO_FONT_FILE << " (Debian package fonts-lato)";
        ASSERT_EQ(QFontInfo(latoFont(24)).family(), QStringLiteral("Lato"));
    }
    static QFont latoFont(int pixelSize)
    {
        return familyFont(QFontDatabase::applicationFontFamilies(latoId_).value(0), pixelSize);
    }

    static int latoId_;
};

int QuolBesideLato::latoId_ = -1;

TEST_F(QuolBesideLato, SameLineHeightAndAscentAtEverySize)
{
    for (int pixelSize : {9, 11, 12, 13, 16, 20, 24, 32, 48, 100}) {
        SCOPED_TRACE(pixelSize);
        const QFontMetricsF quol(quolFont(pixelSize));
        const QFontMetricsF lato(latoFont(pixelSize));
        EXPECT_EQ(quol.ascent(), lato.ascent());
        EXPECT_EQ(quol.descent(), lato.descent());
        EXPECT_EQ(quol.leading(), lato.leading());
        EXPECT_EQ(quol.height(), lato.height());
        EXPECT_EQ(quol.lineSpacing(), lato.lineSpacing());
        // Lato's own lines: 1.2 em apart, the baseline 0.805 em below the top of the line.
        EXPECT_NEAR(lato.lineSpacing(), 1.2 * pixelSize, 1.0 / 32);
        EXPECT_NEAR(lato.ascent(), 0.805 * pixelSize, 1.0 / 32);
        const QFontMetrics quolPixels(quolFont(pixelSize));
        const QFontMetrics latoPixels(latoFont(pixelSize));
        EXPECT_EQ(quolPixels.ascent(), latoPixels.ascent());
        EXPECT_EQ(quolPixels.lineSpacing(), latoPixels.lineSpacing());
    }
}

TEST_F(QuolBesideLato, SampleLineByLineSitsOnLatoLines)
{
    QStringList lines = kSampleLines;
    lines << kKerningLine;
    const int pixelSize = 32;
    const QFont fonts[] = {latoFont(pixelSize), quolFont(pixelSize)};
    const QFont labelFont = quolFont(14);
    const int lineHeight = QFontMetrics(fonts[0]).lineSpacing();
    const int textLeft = 70;
    int width = 0;
    for (const QString &line : lines)
        for (const QFont &font : fonts)
            width = std::max(width, int(QFontMetricsF(font).horizontalAdvance(line)) + 1);
    const int gap = 10;
    QImage image(textLeft + width + 16, gap + int(lines.size()) * (2 * lineHeight + gap),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int top = gap;
    for (const QString &line : lines) {
        for (int i = 0; i < 2; ++i) {
            const int boxTop = top + i * lineHeight;
            painter.setPen(QColor(150, 150, 150));
            painter.setFont(labelFont);
            painter.drawText(QRect(8, boxTop, textLeft - 12, lineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             i ? QStringLiteral("Quol") : QStringLiteral("Lato"));
            painter.setPen(Qt::black);
            painter.setFont(fonts[i]);
            painter.drawText(QRect(textLeft, boxTop, width, lineHeight), Qt::AlignLeft | Qt::AlignTop, line);
        }
        top += 2 * lineHeight + gap;
        painter.setPen(QColor(220, 220, 220));
        painter.drawLine(8, top - gap / 2, image.width() - 8, top - gap / 2);
    }
    painter.end();
    const QString path = QStringLiteral(QUOL_RENDER_DIR "/quol-beside-lato.png");
    ASSERT_TRUE(image.save(path)) << "cannot write " << path.toStdString();

    for (const QString &line : lines) {
        SCOPED_TRACE(line.toStdString());
        const auto lato = inkRows(fonts[0], line, width, lineHeight);
        const auto quol = inkRows(fonts[1], line, width, lineHeight);
        EXPECT_LT(lato.first, lato.second) << "Lato's line is inked";
        EXPECT_EQ(quol, lato) << "Quol's ink stands on other rows of its line than Lato's";
    }
}

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (ctest's discovery during the build) needs no application; without one
    // it stays quiet where the session has no runtime folder.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
