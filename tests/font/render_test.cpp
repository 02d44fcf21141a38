// SPDX-FileCopyrightText: 2026 The QuolFontInstall developers
// SPDX-License-Identifier: MIT
//
// The font payload is a font Qt can load and draw: it registers as family "Quol", and text in
// the scripts it covers comes out in its own glyphs, not as its empty-glyph box. The sample is
// also saved as quol-render.png in the build folder, for a look by eye.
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

#include <ostream>
#include <set>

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

// Quol alone: without font merging, a character Quol lacks shows as Quol's .notdef.
QFont quolFont(int pixelSize)
{
    QFont font(QStringLiteral("Quol"));
    font.setPixelSize(pixelSize);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoFontMerging | QFont::PreferAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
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

}  // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
