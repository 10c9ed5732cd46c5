// The font panel stand-in without widgets: what it shows for a text object, and which text setter
// each of the designer's edits becomes (none when the value did not change).
#include "Facemold/FaceTable.h"
#include "Facemold/FacemoldForm.h"

#include "AirvaneTest/TempDir.h"

#include <gtest/gtest.h>

using namespace facemold;

namespace {

FontAttrInfo Record()
{
    FontAttrInfo info;
    const char16_t face[] = u"黑体";
    std::copy(std::begin(face), std::end(face), info.faceName);
    info.width = 30;
    info.height = 40;
    info.textColor = 0x00645E24;
    info.textAlpha = 255;
    info.edgeColor = 0x00FFFFFF;
    info.edgeWidth = 3;
    info.edgeAlpha = 128;
    return info;
}

}  // namespace

TEST(FacemoldForm, ShowsTheRecordWithinTheFieldsLimits)
{
    FacemoldForm form;
    EXPECT_FALSE(form.HasObject());
    FontAttrInfo info = Record();
    form.ShowObject(info);
    EXPECT_TRUE(form.HasObject());
    EXPECT_EQ(form.Values(), (FontValues{QStringLiteral("黑体"), 30, 40, 0x00645E24, 255, 0x00FFFFFF, 3, 128}));

    info.textAlpha = 300;   // out of range: shown at the limit, not wrapped
    info.edgeWidth = -2;
    info.textColor = 0xFF000011;  // the top byte is no part of a colour
    form.ShowObject(info);
    EXPECT_EQ(form.Values().textAlpha, 255);
    EXPECT_EQ(form.Values().edgeWidth, 0);
    EXPECT_EQ(form.Values().textColor, 0x11u);
}

TEST(FacemoldForm, EditsBecomeTextSetters)
{
    FacemoldForm form;
    form.ShowObject(Record());
    EXPECT_EQ(form.OnFacePicked(QStringLiteral("宋体")), (std::vector<FontSetterCall>{{FontSetter::SetTextObjFontStyle, 0, QStringLiteral("宋体")}}));
    EXPECT_TRUE(form.OnFacePicked(QStringLiteral("宋体")).empty());  // no change, no call
    EXPECT_TRUE(form.OnFacePicked(QString()).empty());

    const struct {
        int field;
        int value;
        std::vector<FontSetterCall> calls;
    } numbers[] = {
        {FieldWidth, 32, {{FontSetter::SetTextObjCharW, 32, {}}}},
        {FieldHeight, 48, {{FontSetter::SetTextObjCharH, 48, {}}}},
        {FieldHeight, 48, {}},
        {FieldTextAlpha, 100, {{FontSetter::SetTextObjAlpha, 100, {}}}},
        {FieldEdgeWidth, 5, {{FontSetter::SetTextObjEdgeRectThickness, 5, {}}}},
        {FieldEdgeAlpha, 999, {{FontSetter::SetTextObjEdgeRectAlpha, 255, {}}}},
        {FieldTextColor, 5, {}},  // a colour is no number field
    };
    for (const auto& n : numbers)
        EXPECT_EQ(form.OnNumberEdited(n.field, n.value), n.calls) << n.field << " " << n.value;

    EXPECT_EQ(form.OnColorPicked(FieldTextColor, 0x000000FF),
              (std::vector<FontSetterCall>{{FontSetter::SetTextObjColor, 0xFF, {}}}));
    EXPECT_EQ(form.OnColorPicked(FieldEdgeColor, 0x00123456),
              (std::vector<FontSetterCall>{{FontSetter::SetTextObjEdgeRectColor, 0x123456, {}}}));
    EXPECT_TRUE(form.OnColorPicked(FieldEdgeColor, 0x00123456).empty());
}

TEST(FaceTable, FacesAreTheFamilyNamesTheTableMaps)
{
    const QString table = QStringLiteral(R"(<?xml version="1.0"?>
<fontconfig>
  <match target="pattern">
    <test name="family" qual="any"><string>黑体</string></test>
    <edit name="family" mode="prepend"><string>Noto Sans CJK SC</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>Arial</string></test>
    <edit name="family" mode="prepend"><string>DejaVu Sans</string></edit>
  </match>
  <match target="pattern">
    <test name="family" qual="any"><string>黑体</string></test>
    <test name="lang"><string>zh</string></test>
  </match>
</fontconfig>)");
    // The installed fonts the names map to are not offered, a name comes once, other tests are no faces.
    EXPECT_EQ(FacesOfTable(table), (QStringList{QStringLiteral("黑体"), "Arial"}));
    EXPECT_TRUE(FacesOfTable(QStringLiteral("<fontconfig><match>")).isEmpty());

    // Without a table in the run folder, the built-in one: it names the default caption face.
    const QStringList builtIn = LoadFaceNames(QStringLiteral("/nonexistent-run-folder"));
    EXPECT_TRUE(builtIn.contains(QStringLiteral("黑体")));
    EXPECT_FALSE(builtIn.contains("Noto Sans CJK SC"));

    // A station's own table in the run folder wins; a broken one falls back to the built-in list.
    airvane_test::TempDir run;
    std::filesystem::create_directory(run / "fonts");
    airvane_test::WriteFileBytes(run / "fonts" / "Typeplan.conf",
                                 "<fontconfig><match><test name=\"family\"><string>Station Face</string></test>"
                                 "</match></fontconfig>");
    EXPECT_EQ(LoadFaceNames(QString::fromStdString(run.Path().string())), QStringList{"Station Face"});
    airvane_test::WriteFileBytes(run / "fonts" / "Typeplan.conf", "<fontconfig><match>");
    EXPECT_EQ(LoadFaceNames(QString::fromStdString(run.Path().string())), builtIn);
}
