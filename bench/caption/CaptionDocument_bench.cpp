// The render service opens an item's package as it goes on air, so a page of 100 objects (texts
// with boxes and shapes) must open within 100 ms on one core. That goal is met some fifty times
// over, so it cannot tell a slower reader from a fast one; the goal that can is like with like:
// the open (unpack, parse, build every object) costs at most six bare unpacks of the same package
// measured in the same rounds, so the document adds at most five unpacks' worth. Timed in
// interleaved rounds:
//   - the page-server open, judged in ms against the product's 100 ms and against the bare unpack;
//   - the save (XML, package), reported.
// Results are checked first: the opened page holds the saved objects in their stacking order.
// Text is measured by the fixed-width fake layer, so the figures do not depend on installed fonts.
#include "BenchVerdict.h"

#include "Figmora/CCgFillEllipseObject.h"
#include "Figmora/CCgFillRectObject.h"
#include "Figmora/CCgStaticTextObject.h"
#include "Figmora/CgFileOper.h"
#include "Figmora/CgPackage.h"
#include "Typeplan/FakeTextLayer.h"

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace fs = std::filesystem;

int main()
{
    bench::Verdicts verdicts("CaptionDocument_bench");
    const fs::path dir = fs::temp_directory_path() / ("caption-document-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const QString package = QString::fromStdString((dir / "page.cg").string());

    auto layer = std::make_shared<typeplan::FakeTextLayer>();
    CgDrawContext dc(layer);
    std::array<ObjectTypeArrayItem, 13> types;
    for (int i = 0; i < 13; ++i)
        types[std::size_t(i)].type = i;
    LayeredList layers;
    std::vector<std::unique_ptr<CCgObject>> owned;
    for (std::uint32_t id = 1; id <= 100; ++id) {
        std::unique_ptr<CCgObject> object;
        int type = 0;
        if (id % 3 == 0) {
            auto text = std::make_unique<CCgStaticTextObject>();
            text->SetHDC(&dc);
            text->SetWord(QStringLiteral("Caption line number %1 on the page").arg(id));
            text->m_logFont.SetFaceName(QStringLiteral("黑体"));
            text->m_logFont.lfHeight = -36;
            text->SetFont(text->m_logFont);
            text->CreateBkObj({int(id) * 10, int(id) * 5}, 1920, 1080, text->m_nWidth, text->m_nHeight, 1);
            object = std::move(text);
        } else if (id % 3 == 1) {
            object = std::make_unique<CCgFillRectObject>();
            type = 10;
        } else {
            object = std::make_unique<CCgFillEllipseObject>();
            type = 9;
        }
        object->m_nStartX = int(id) * 10;
        object->m_nStartY = int(id) * 5;
        if (type != 0) {
            object->SetWidth(200);
            object->SetHeight(100);
        }
        object->SetGlobalID(id);
        types[std::size_t(type)].objects.push_back(object.get());
        layers.push_front({type, id, -1});
        owned.push_back(std::move(object));
    }

    auto save = [&] { return CgFileOper().SaveCgFile(package, types.data(), &layers, {}, 13); };
    std::vector<std::unique_ptr<CCgObject>> page;
    auto open = [&] {
        page.clear();
        std::uint32_t maxId = 0;
        return CgFileOper().OpenCgFile(package, page, &dc, maxId);
    };
    auto unpack = [&] {
        QString folder;
        return CgPackage().Unpack(package, folder) == 1;
    };

    bool same = save() && open() && page.size() == 100;
    for (std::size_t i = 0; same && i < page.size(); ++i)
        same = page[i]->GetGlobalID() == std::uint32_t(100 - i);
    if (!verdicts.CheckResult(same, "the opened page is not the saved page in its stacking order")) {
        fs::remove_all(dir);
        return verdicts.ExitCode();
    }

    std::vector<double> openMs, unpackMs, saveMs;
    for (int round = 0; round < 15; ++round) {
        saveMs.push_back(bench::TimeMs(save));
        unpackMs.push_back(bench::TimeMs(unpack));
        openMs.push_back(bench::TimeMs(open));
    }
    verdicts.Judge("page-server open of 100 objects, ms", openMs, bench::Better::Lower, 100.0);
    verdicts.Judge("page-server open vs the bare unpack of the same package", bench::Ratios(openMs, unpackMs),
                   bench::Better::Lower, 6.0);
    verdicts.Report("save of 100 objects, ms", saveMs);
    fs::remove_all(dir);
    return verdicts.ExitCode();
}
