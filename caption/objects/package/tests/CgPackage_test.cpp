/*
 * Checks the package format, the entry name plan and the full way from files to package and back.
 * The helpers build records byte by byte, so the expected bytes do not come from the code under
 * test, and Snapshot turns a folder into a map that can be compared before and after a call. The
 * round-trip tests plan names, pack with one CgPackage and unpack with another, while the refusal
 * tests feed hand-made bytes and expect the disk to stay as it was. Create comes before
 * PackProject, and these calls answer 1 for success and 0 for failure.
 */
#include "Figmora/CgPackage.h"
#include "Figmora/CgPackageFormat.h"
#include "Figmora/CgPackageNames.h"
#include "Figmora/CCgAnimation.h"
#include "Figmora/CCgImage.h"

#include <AirvaneTest/TempDir.h>

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;
using airvane_test::ReadFileBytes;
using airvane_test::TempDir;
using airvane_test::WriteFileBytes;

QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// The 255-byte name field written by hand, so the tests do not trust the encoder they check.
std::string NameField(const std::u16string& name)
{
    std::string field(figmora::kEntryNameFieldBytes, '\0');
    // The bound lets in 127 units: unit 126 fills bytes 252 and 253, and unit 127 would need byte
    // 255, which is past the end. Byte 254 therefore stays zero.
    for (std::size_t i = 0; i < name.size() && i * 2 + 1 < field.size(); ++i) {
        field[i * 2] = char(name[i] & 0xFF);
        field[i * 2 + 1] = char(name[i] >> 8);
    }
    return field;
}

std::string LengthField(std::uint32_t n)
{
    // Most significant byte first, unlike the name units: 256 becomes 0, 0, 1, 0.
    return {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
}

std::string Record(const std::u16string& name, const std::string& data)
{
    // The header is 255 + 4 = 259 bytes, and the data follows without padding. The write offsets
    // in FailedSaveLeavesTheOldPackage are built on this size.
    return NameField(name) + LengthField(std::uint32_t(data.size())) + data;
}

// Everything below a folder: relative path -> "d" for a folder, "l" for a link, "f:" + bytes for a
// file. Links are listed, never followed.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> out;
    // The iterator does not enter linked directories unless told to, so files behind a link do not
    // show up under the link's name.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // The link test has to come first: is_directory follows links and would list a link to a
        // folder as "d".
        if (it->is_symlink())
            out[rel] = "l";
        else if (it->is_directory())
            out[rel] = "d";
        else
            out[rel] = "f:" + ReadFileBytes(it->path());
    }
    return out;
}

TEST(CgPackage, OneRecordPackageIsNameFieldLengthAndXml)
{
    TempDir dir;
    const std::string xml = "<cgprj><version value=\"1.0.0.0\"/></cgprj>";
    WriteFileBytes(dir / "news.xml", xml);
    CgPackage package;
    ASSERT_EQ(package.Create(Q(dir / "news.cg")), 1);
    // A null array with count 0 packs the project alone.
    ASSERT_EQ(package.PackProject(Q(dir / "news.xml"), nullptr, 0), 1);
    package.Close();

    EXPECT_EQ(ReadFileBytes(dir / "news.cg"), NameField(u"news.xml") + LengthField(std::uint32_t(xml.size())) + xml);
    EXPECT_EQ(ReadFileBytes(dir / "news.cg").size(), 255 + 4 + xml.size());
    // The project XML lives only while the package is written; no temporary is left beside it.
    EXPECT_EQ(Snapshot(dir.Path()).size(), 1u);
}

TEST(CgPackage, PackedPageUnpacksBesideItsOwnFolder)
{
    TempDir dir;
    fs::create_directories(dir / "media" / "anim");
    fs::create_directories(dir / "media" / "anim2");
    WriteFileBytes(dir / "news.xml", "<cgprj/>");
    WriteFileBytes(dir / "media" / "logo.png", "logo bytes");
    // The line break is CR LF on purpose: the bytes have to come back as they were, with no text
    // conversion on the way.
    WriteFileBytes(dir / "media" / "list.txt", "row 1\r\nrow 2");
    for (int i = 1; i <= 3; ++i)
        WriteFileBytes(dir / "media" / "anim" / ("run000" + std::to_string(i) + ".png"), "frame " + std::to_string(i));
    WriteFileBytes(dir / "media" / "anim2" / "intro.png", "intro");
    // A source without bytes is packed as well, to show that a zero length is an ordinary record.
    WriteFileBytes(dir / "media" / "empty.txt", "");

    // Packing takes its names from this plan, so the strings checked here are also the paths
    // expected on disk after Unpack.
    figmora::CgPackageNames plan;
    EXPECT_EQ(plan.AddProject(Q(dir / "news.xml")), "news.xml");
    EXPECT_EQ(plan.AddFile("img", Q(dir / "media" / "logo.png")), "img\\logo.png");
    EXPECT_EQ(plan.AddFile("TEXT", Q(dir / "media" / "list.txt")), "TEXT\\list.txt");
    EXPECT_EQ(plan.AddFile("TEXT", Q(dir / "media" / "empty.txt")), "TEXT\\empty.txt");
    const QStringList frames{Q(dir / "media" / "anim" / "run0001.png"), Q(dir / "media" / "anim" / "run0002.png"),
                             Q(dir / "media" / "anim" / "run0003.png")};
    EXPECT_EQ(plan.AddAnimation(1, frames),
              QStringList({"img\\Animation1\\run0001.png", "img\\Animation1\\run0002.png", "img\\Animation1\\run0003.png"}));
    // A single picture can be an animation too; it gets a numbered folder of its own rather than a
    // place directly in "img".
    EXPECT_EQ(plan.AddAnimation(2, {Q(dir / "media" / "anim2" / "intro.png")}), QStringList{"img\\Animation2\\intro.png"});

    CgPackage writer;
    ASSERT_EQ(writer.Create(Q(dir / "news.cg")), 1);
    ASSERT_EQ(writer.PackProject(Q(dir / "news.xml"), plan), 1);

    // The writer is still alive and has not been closed, so the package must be complete on disk
    // as soon as PackProject returns.
    CgPackage reader;
    QString folder;
    ASSERT_EQ(reader.Unpack(Q(dir / "news.cg"), folder), 1) << reader.GetLastError().toStdString();
    // The unpack folder is the package path with ".d" added, and it is returned with a closing
    // slash so that an entry name can be appended directly.
    EXPECT_EQ(folder, Q(dir / "news.cg.d") + "/");
    EXPECT_EQ(reader.GetProjectFileName(), "news.xml");
    const fs::path out = dir / "news.cg.d";
    // Comparing the whole map also catches extra files, not just missing or altered ones. The
    // backslashes of the entry names have become folder levels.
    EXPECT_EQ(Snapshot(out), (std::map<std::string, std::string>{
                                 {"news.xml", "f:<cgprj/>"},
                                 {"img", "d"},
                                 {"img/logo.png", "f:logo bytes"},
                                 {"img/Animation1", "d"},
                                 {"img/Animation1/run0001.png", "f:frame 1"},
                                 {"img/Animation1/run0002.png", "f:frame 2"},
                                 {"img/Animation1/run0003.png", "f:frame 3"},
                                 {"img/Animation2", "d"},
                                 {"img/Animation2/intro.png", "f:intro"},
                                 {"TEXT", "d"},
                                 {"TEXT/list.txt", "f:row 1\r\nrow 2"},
                                 // An empty file is a record of length 0 and does not end the package.
                                 {"TEXT/empty.txt", "f:"},
                             }));
}

TEST(CgPackageFormat, NameFieldAndLengthEdges)
{
    // 127 units fill 254 bytes; the single zero byte 254 ends the name.
    const QString longest(127, u'a');
    const auto field = figmora::EncodeEntryNameField(longest);
    ASSERT_TRUE(field);
    // All 255 bytes are compared, so the padding and the terminator are covered along with the
    // text.
    EXPECT_EQ(std::string(field->begin(), field->end()), NameField(std::u16string(127, u'a')));
    QString back;
    const char* reason = nullptr;
    EXPECT_TRUE(figmora::DecodeEntryNameField(*field, back, reason));
    EXPECT_EQ(back, longest);
    // One unit over the limit is refused, not shortened.
    EXPECT_FALSE(figmora::EncodeEntryNameField(QString(128, u'a')));
    EXPECT_FALSE(figmora::EncodeEntryNameField(QString()));

    // The single 1 sits in a different byte each time, which shows up a wrong byte order: read
    // little-endian, the two would be 65536 and 1.
    const unsigned char len256[4] = {0, 0, 1, 0};
    const unsigned char len16m[4] = {1, 0, 0, 0};
    EXPECT_EQ(figmora::ReadBigEndian32(len256), 256u);
    EXPECT_EQ(figmora::ReadBigEndian32(len16m), 16'777'216u);

    EXPECT_TRUE(figmora::IsProjectEntryName("news.xml"));
    EXPECT_TRUE(figmora::IsProjectEntryName("NEWS.XML"));
    EXPECT_FALSE(figmora::IsProjectEntryName("a.b.xml"));  // the first "." decides
    EXPECT_FALSE(figmora::IsProjectEntryName("img\\logo.png"));
}

TEST(CgPackage, UnpacksLongNamesLengthsAndTheLastProjectName)
{
    TempDir dir;
    // The prefix "img\" is 4 units, and 4 + 123 = 127, the longest name that fits.
    const std::u16string longName = u"img\\" + std::u16string(123, u'b');  // 127 units
    // 256 is the smallest length whose lowest byte is zero while another is not, so a reader that
    // used only the last length byte would see an empty record.
    const std::string big(256, 'x');
    // "a.b.xml" stands after "p.xml" to show that a later name ending in ".xml" does not replace
    // the project name when its first dot is not that of the extension. It is still unpacked as an
    // ordinary file.
    WriteFileBytes(dir / "p.cg", Record(u"p.xml", "<a/>") + Record(longName, big) + Record(u"a.b.xml", "no project"));
    CgPackage reader;
    QString folder;
    ASSERT_EQ(reader.Unpack(Q(dir / "p.cg"), folder), 1) << reader.GetLastError().toStdString();
    EXPECT_EQ(reader.GetProjectFileName(), "p.xml");
    EXPECT_EQ(ReadFileBytes(dir / "p.cg.d" / "img" / std::string(123, 'b')), big);
    EXPECT_EQ(ReadFileBytes(dir / "p.cg.d" / "a.b.xml"), "no project");
}

// One refused package. The text in what is printed on failure and also becomes the test name, so
// it must stay unique after the name generator has replaced spaces and signs.
struct MalformedCase {
    const char* what;
    std::string bytes;
};

class MalformedPackage : public ::testing::TestWithParam<MalformedCase> {};

// A package refused is refused whole: nothing appears, changes or disappears inside the unpack
// folder or outside it, including the good records in front of the bad one.
TEST_P(MalformedPackage, IsRefusedWithNothingChanged)
{
    TempDir dir;
    fs::create_directories(dir / "outside");
    WriteFileBytes(dir / "outside" / "keep.txt", "outside");
    // The unpack folder exists beforehand with a file from an earlier unpack, so the test notices
    // a reader that clears the folder before it has checked the package.
    fs::create_directories(dir / "p.cg.d" / "TEXT");
    WriteFileBytes(dir / "p.cg.d" / "TEXT" / "old.txt", "old unpack");
    // A record "img\logo.png" would be written into "outside" if the reader followed this link.
    fs::create_directory_symlink(dir / "outside", dir / "p.cg.d" / "img");  // "img" a symbolic link
    WriteFileBytes(dir / "p.cg", GetParam().bytes);
    // Taken after the package itself is written, so that file is part of both snapshots.
    const auto before = Snapshot(dir.Path());

    CgPackage reader;
    // A marker value: a refused package must leave the caller's variable alone, not just return 0.
    QString folder = "unchanged";
    EXPECT_EQ(reader.Unpack(Q(dir / "p.cg"), folder), 0) << GetParam().what;
    EXPECT_FALSE(reader.GetLastError().isEmpty());
    EXPECT_EQ(folder, "unchanged");
    EXPECT_EQ(Snapshot(dir.Path()), before) << GetParam().what;
}

// Two valid records go in front of every bad one. If the reader wrote while it was still checking,
// "p.xml" or "TEXT\new.txt" would turn up in the second snapshot.
const std::string kGood = Record(u"p.xml", "<a/>") + Record(u"TEXT\\new.txt", "new");

// The first five cases break the record structure, the others mostly the name rules. The cut
// length passes its size to std::string because a plain literal would end at the first zero byte.
// "cut in the data" announces 10 bytes and brings 5. In "no terminator" every byte is 'a', so no
// unit is zero and neither is byte 254. The last two cases have valid names: one leads through the
// link made by the test, the other needs "TEXT\f" as a file and as a folder at once.
INSTANTIATE_TEST_SUITE_P(
    CgPackage, MalformedPackage,
    ::testing::Values(
        MalformedCase{"cut in the name", kGood + NameField(u"TEXT\\x.txt").substr(0, 100)},
        MalformedCase{"cut in the length", kGood + NameField(u"TEXT\\x.txt") + std::string("\0\0", 2)},
        MalformedCase{"cut in the data", kGood + NameField(u"TEXT\\x.txt") + LengthField(10) + "12345"},
        MalformedCase{"length past the end", kGood + NameField(u"TEXT\\x.txt") + LengthField(0xFFFF) + "abc"},
        MalformedCase{"length with the top bit", kGood + NameField(u"TEXT\\x.txt") + LengthField(0x8000'0000u)},
        MalformedCase{"climbs out with ..", kGood + Record(u"..\\outside\\keep.txt", "evil")},
        MalformedCase{"climbs out inside a path", kGood + Record(u"TEXT\\..\\..\\outside\\x", "evil")},
        MalformedCase{"leading separator", kGood + Record(u"\\tmp\\x", "evil")},
        MalformedCase{"leading slash", kGood + Record(u"/tmp/x", "evil")},
        MalformedCase{"drive", kGood + Record(u"C:\\x", "evil")},
        MalformedCase{"doubled separator", kGood + Record(u"TEXT\\\\x", "evil")},
        MalformedCase{"control character", kGood + Record(u"TEXT\\a\nb", "evil")},
        MalformedCase{"lone surrogate", kGood + Record(u"TEXT\\a\xD800", "evil")},
        MalformedCase{"empty name", kGood + Record(u"", "evil")},
        MalformedCase{"no terminator", kGood + std::string(255, 'a') + LengthField(1) + "x"},
        MalformedCase{"through the link img", kGood + Record(u"img\\logo.png", "evil")},
        MalformedCase{"a file and a folder", kGood + Record(u"TEXT\\f", "1") + Record(u"TEXT\\f\\g", "2")}),
    [](const auto& info) {
        // Test names may hold only letters, digits and underscores, so "leading slash" becomes
        // "leading_slash".
        std::string name = info.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

TEST(CgPackage, PackagesInOneFolderKeepTheirOwnFiles)
{
    TempDir dir;
    // Both packages hold the same entry name with different bytes; with a shared unpack folder the
    // second would overwrite the first.
    WriteFileBytes(dir / "a.cg", Record(u"a.xml", "<a/>") + Record(u"img\\logo.png", "logo of a"));
    WriteFileBytes(dir / "b.cg", Record(u"b.xml", "<b/>") + Record(u"img\\logo.png", "logo of b"));
    CgPackage reader;
    QString folder;
    // One reader serves all three packages in turn, so Unpack must not carry anything over from
    // the call before.
    ASSERT_EQ(reader.Unpack(Q(dir / "a.cg"), folder), 1);
    ASSERT_EQ(reader.Unpack(Q(dir / "b.cg"), folder), 1);
    EXPECT_EQ(ReadFileBytes(dir / "a.cg.d" / "img" / "logo.png"), "logo of a");
    EXPECT_EQ(ReadFileBytes(dir / "b.cg.d" / "img" / "logo.png"), "logo of b");

    // A new version of a package replaces its own files.
    WriteFileBytes(dir / "a.cg", Record(u"a.xml", "<a2/>") + Record(u"img/logo.png", "logo of a, 2"));
    // This version spells the entry with "/" instead of a backslash, and it must still land on the
    // same file as before.
    ASSERT_EQ(reader.Unpack(Q(dir / "a.cg"), folder), 1);
    EXPECT_EQ(ReadFileBytes(dir / "a.cg.d" / "img" / "logo.png"), "logo of a, 2");
    EXPECT_EQ(ReadFileBytes(dir / "a.cg.d" / "a.xml"), "<a2/>");
}

TEST(CgPackageNames, DifferentSourcesNeverShareANameAndOneSourceIsStoredOnce)
{
    TempDir dir;
    // Only the folders are made. The plan compares paths and names, so the sources themselves need
    // not exist for this test.
    for (const char* sub : {"x", "y", "anim1", "anim2"})
        fs::create_directories(dir / sub);
    figmora::CgPackageNames plan;
    EXPECT_EQ(plan.AddFile("img", Q(dir / "x" / "logo.png")), "img\\logo.png");
    EXPECT_EQ(plan.AddFile("img", Q(dir / "y" / "logo.png")), "img\\logo_2.png");
    // "Logo.png" and then "Logo_2.png" are both taken once lowered, so the count goes on to 3,
    // while the spelling of the source is kept.
    EXPECT_EQ(plan.AddFile("img", Q(dir / "y" / "Logo.png")), "img\\Logo_3.png");  // letter case does not tell
    EXPECT_EQ(plan.AddFile("img", Q(dir / "x" / "logo.png")), "img\\logo.png");    // same source: once
    // The folder "sub" does not exist; the path is cleaned as text and gives the key of the first
    // call.
    EXPECT_EQ(plan.AddFile("img", Q(dir / "x" / "sub" / ".." / "logo.png")), "img\\logo.png");
    EXPECT_EQ(plan.AddFile("TEXT", Q(dir / "x" / "logo.png")), "TEXT\\logo.png");  // another folder, no clash
    // A substitute is other bytes under the source's name.
    EXPECT_EQ(plan.AddFile("TEXT", Q(dir / "x" / "logo.png"), QByteArray("edited")), "TEXT\\logo_2.png");

    // Item 1 of two animations: the second gets the next free folder; the same frames share one.
    EXPECT_EQ(plan.AddAnimation(1, {Q(dir / "anim1" / "run0001.png")}), QStringList{"img\\Animation1\\run0001.png"});
    EXPECT_EQ(plan.AddAnimation(2, {Q(dir / "anim1" / "b0001.png")}), QStringList{"img\\Animation2\\b0001.png"});
    EXPECT_EQ(plan.AddAnimation(1, {Q(dir / "anim2" / "run0001.png")}), QStringList{"img\\Animation3\\run0001.png"});
    // The item number plays no part in recognising known frames: the first folder comes back
    // although two more have been handed out since.
    EXPECT_EQ(plan.AddAnimation(1, {Q(dir / "anim1" / "run0001.png")}), QStringList{"img\\Animation1\\run0001.png"});
    // A picture whose name would be an animation folder.
    EXPECT_EQ(plan.AddFile("img", Q(dir / "x" / "Animation1")), "img\\Animation1_2");
    // A name over 127 units is left out, never cut.
    EXPECT_EQ(plan.AddFile("img", Q(dir / "x" / std::string(124, 'n'))), "");
    // Three pictures in "img", two entries in "TEXT", three animations of one frame and
    // "Animation1_2" make 9. Repeated sources and the name that was too long add nothing.
    EXPECT_EQ(plan.Entries().size(), 9u);
}

// Objects whose files share names: after packing and unpacking, each object's entry (the name the
// project would hold) opens that object's own file, and an object's frames stay together.
TEST(CgPackage, EveryObjectOpensItsOwnFileAfterTheRoundTrip)
{
    TempDir dir;
    std::map<std::string, std::string> sourceOf;  // source path -> bytes
    // Makes the parent folders, writes the file and returns its path in the form that
    // SetSingleItem takes.
    const auto file = [&](const fs::path& path, const std::string& bytes) {
        fs::create_directories(path.parent_path());
        WriteFileBytes(path, bytes);
        sourceOf[path.string()] = bytes;
        return Q(path);
    };
    WriteFileBytes(dir / "page.xml", "<cgprj/>");
    CCgImage logoA, logoB, logoAgain;
    logoA.m_TimeControl.SetSingleItem(file(dir / "a" / "logo.png", "logo A"), 1);
    logoB.m_TimeControl.SetSingleItem(file(dir / "b" / "logo.png", "logo B"), 1);
    // The same path as logoA, with no new file: two objects that share one source.
    logoAgain.m_TimeControl.SetSingleItem(Q(dir / "a" / "logo.png"), 1);
    CCgAnimation runA, runB;
    for (int i = 1; i <= 2; ++i) {
        file(dir / "anim" / ("run000" + std::to_string(i) + ".png"), "A frame " + std::to_string(i));
        file(dir / "other" / ("run000" + std::to_string(i) + ".png"), "B frame " + std::to_string(i));
    }
    // The object names only its first frame. AddObjects has to find "run0002.png" beside it, or
    // the entry count at the end would be too small.
    runA.m_TimeControl.SetSingleItem(Q(dir / "anim" / "run0001.png"), 1);
    runB.m_TimeControl.SetSingleItem(Q(dir / "other" / "run0001.png"), 1);
    // The position in this array does not tell the kind; AddObjects asks each object for its
    // run-time class.
    ObjectTypeArrayItem perType[2];
    perType[0].objects = {&logoA, &logoB, &logoAgain};
    perType[1].objects = {&runA, &runB};

    figmora::CgPackageNames plan;
    plan.AddProject(Q(dir / "page.xml"));
    plan.AddPerType(perType, 2);
    CgPackage writer;
    ASSERT_EQ(writer.Create(Q(dir / "page.cg")), 1);
    ASSERT_EQ(writer.PackProject(Q(dir / "page.xml"), plan), 1);
    CgPackage reader;
    QString folder;
    ASSERT_EQ(reader.Unpack(Q(dir / "page.cg"), folder), 1);

    // Turns the planned name into a path on disk. The name is a copy, since replace changes it in
    // place, and folder already ends with a slash.
    const auto unpacked = [&](const CCgObject& object) {
        QString name = plan.EntryNameFor(&object, 0);
        return ReadFileBytes((folder + name.replace(u'\\', u'/')).toStdString());
    };
    EXPECT_EQ(unpacked(logoA), "logo A");
    EXPECT_EQ(unpacked(logoB), "logo B");
    EXPECT_EQ(plan.EntryNameFor(&logoAgain, 0), plan.EntryNameFor(&logoA, 0));  // stored once
    EXPECT_EQ(unpacked(runA), "A frame 1");
    EXPECT_EQ(unpacked(runB), "B frame 1");
    EXPECT_EQ(plan.EntryNameFor(&runA, 0), "img\\Animation1\\run0001.png");
    EXPECT_EQ(plan.EntryNameFor(&runB, 0), "img\\Animation2\\run0001.png");
    // No object holds this name, so it is read by its path. It shows that the second frame went
    // into the same folder as the first and not into that of the other animation.
    EXPECT_EQ(ReadFileBytes(fs::path(folder.toStdString()) / "img" / "Animation2" / "run0002.png"), "B frame 2");
    // One project, two logos for three image objects, and two animations of two frames each: 7
    // entries.
    EXPECT_EQ(plan.Entries().size(), 1u + 2u + 4u);
}

// A save that fails part way (a full disk, here the write seam) leaves the old package byte for
// byte, keeps the project XML for the next try and leaves no temporary file.
TEST(CgPackage, FailedSaveLeavesTheOldPackage)
{
    TempDir dir;
    WriteFileBytes(dir / "news.cg", "old package");
    WriteFileBytes(dir / "news.xml", "<cgprj/>");
    // Far longer than the 10 bytes allowed in the last round below, so that round really stops
    // inside the picture data.
    WriteFileBytes(dir / "logo.png", std::string(5000, 'p'));
    figmora::CgPackageNames plan;
    plan.AddProject(Q(dir / "news.xml"));
    plan.AddFile("img", Q(dir / "logo.png"));

    // The points of failure, with a 259-byte header per record and 8 bytes of project XML: at
    // once, inside the first name field, at the end of the project record (267), and 10 bytes into
    // the picture data (536).
    for (std::uint64_t failAt : {0u, 100u, 259u + 8u, 259u + 8u + 259u + 10u}) {
        CgPackage writer;
        // A write passes only if it ends at or before failAt, so a block that crosses the limit is
        // refused as a whole.
        writer.SetWriteHook([failAt](std::uint64_t offset, std::size_t length) { return offset + length <= failAt; });
        ASSERT_EQ(writer.Create(Q(dir / "news.cg")), 1);
        EXPECT_EQ(writer.PackProject(Q(dir / "news.xml"), plan), 0) << failAt;
        writer.Close();
        EXPECT_EQ(ReadFileBytes(dir / "news.cg"), "old package") << failAt;
        EXPECT_TRUE(fs::exists(dir / "news.xml"));
        // Three files as before the save: the old package, the project XML and the picture. A
        // leftover temporary would make it four.
        EXPECT_EQ(Snapshot(dir.Path()).size(), 3u) << failAt;
    }

    CgPackage notCreated;
    EXPECT_EQ(notCreated.PackProject(Q(dir / "news.xml"), plan), 0);  // an uncreated package is not a save
    CgPackage noFolder;
    EXPECT_EQ(noFolder.Create(Q(dir / "missing" / "news.cg")), 0);
    // After a failed Create the object must refuse to pack, just like one on which Create was
    // never called.
    EXPECT_EQ(noFolder.PackProject(Q(dir / "news.xml"), plan), 0);
    EXPECT_EQ(ReadFileBytes(dir / "news.cg"), "old package");
}

// A save killed at the rename leaves "news.cg.Ab12Cd", a whole package, beside the package. The next
// save clears those older than a minute; a fresh one may be another save's and stays, and so do
// names that only look alike.
TEST(CgPackage, ASaveClearsTheTemporariesOfSavesThatDidNotFinish)
{
    TempDir dir;
    WriteFileBytes(dir / "news.xml", "<cgprj/>");
    // Five minutes is well over the limit of one minute, so a slow test run does not change the
    // outcome.
    const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(5);
    // The first two have the six letters or digits of a leftover and are old, so they go. The
    // others each miss one condition: "fresh1" is new, "long123" has seven characters, "ab-12c"
    // has a hyphen, and the last belongs to another package.
    for (const char* name : {"news.cg.Ab12Cd", "news.cg.zzzzzz", "news.cg.fresh1", "news.cg.long123", "news.cg.ab-12c",
                             "other.cg.Ab12Cd"}) {
        WriteFileBytes(dir / name, std::string(1000, 'x'));
        if (std::string(name) != "news.cg.fresh1")
            fs::last_write_time(dir / name, old);
    }
    CgPackage writer;
    ASSERT_EQ(writer.Create(Q(dir / "news.cg")), 1);
    ASSERT_EQ(writer.PackProject(Q(dir / "news.xml"), nullptr, 0), 1);
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.Path()))
        left.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the comparison.
    std::sort(left.begin(), left.end());
    // "news.xml" is missing from the list because a successful save removes the project XML.
    EXPECT_EQ(left, (std::vector<std::string>{"news.cg", "news.cg.ab-12c", "news.cg.fresh1", "news.cg.long123",
                                              "other.cg.Ab12Cd"}));
}

// Readers take a length with the top bit set as invalid, so a source of 2 GiB or more is left out
// (a sparse file: nothing is written to disk for it) and the rest of the page is still saved.
TEST(CgPackage, SourcesOfTwoGibibytesAreLeftOut)
{
    TempDir dir;
    WriteFileBytes(dir / "news.xml", "<cgprj/>");
    WriteFileBytes(dir / "small.png", "small");
    {
        // The inner block closes the stream before the file is resized.
        std::ofstream huge(dir / "huge.png", std::ios::binary);
    }
    // 2^31 is the smallest length with the top bit set (0x80000000). The shift is done in a wide
    // unsigned type because a 32-bit int cannot hold the result.
    fs::resize_file(dir / "huge.png", std::uintmax_t(1) << 31);
    figmora::CgPackageNames plan;
    plan.AddProject(Q(dir / "news.xml"));
    // The plan does not look at file sizes and accepts this source; it is dropped only when the
    // package is written.
    plan.AddFile("img", Q(dir / "huge.png"));
    plan.AddFile("img", Q(dir / "small.png"));
    CgPackage writer;
    ASSERT_EQ(writer.Create(Q(dir / "news.cg")), 1);
    ASSERT_EQ(writer.PackProject(Q(dir / "news.xml"), plan), 1);
    // The comparison covers the whole package, so neither a header nor an empty record may stand
    // in for the file left out.
    EXPECT_EQ(ReadFileBytes(dir / "news.cg"), Record(u"news.xml", "<cgprj/>") + Record(u"img\\small.png", "small"));
}

// The unpack folder itself may not be a link to somewhere else.
TEST(CgPackage, AnUnpackFolderThatIsALinkIsRefused)
{
    TempDir dir;
    fs::create_directories(dir / "elsewhere");
    // The link takes the exact name that Unpack would use for "p.cg", and its target is empty, so
    // a single file written through it would be noticed.
    fs::create_directory_symlink(dir / "elsewhere", dir / "p.cg.d");
    WriteFileBytes(dir / "p.cg", Record(u"p.xml", "<a/>"));
    CgPackage reader;
    QString folder;
    EXPECT_EQ(reader.Unpack(Q(dir / "p.cg"), folder), 0);
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST(CgPackage, PrepareEntryPathMakesFoldersAndRefusesBadNames)
{
    TempDir dir;
    CgPackage package;
    QString out;
    // The folders of the entry are made on the way, and the path comes back with the separators of
    // the file system in place of backslashes.
    ASSERT_EQ(package.PrepareEntryPath(Q(dir.Path()), "img\\Animation1\\run0001.tga", out), 1);
    EXPECT_EQ(out, Q(dir / "img" / "Animation1" / "run0001.tga"));
    EXPECT_TRUE(fs::is_directory(dir / "img" / "Animation1"));
    // A ".." segment and a drive letter are refused here as well, so the name rules hold for this
    // call and not only for Unpack.
    EXPECT_EQ(package.PrepareEntryPath(Q(dir.Path()), "..\\x", out), 0);
    EXPECT_EQ(package.PrepareEntryPath(Q(dir.Path()), "c:\\x", out), 0);
}

}  // namespace
