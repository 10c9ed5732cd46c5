/*
 * Chooses the driver class for a router model and prepares it. The name is looked up in kFamilies,
 * the matching class is built, and CreateSwitcherForModel then sets model and port and loads the
 * table. A name that is not listed gets the plain CSwitcher, which takes its commands from the
 * model's table.
 */
#include "Corestead/switcher/SwitcherFactory.h"

#include "Corestead/switcher/CSwitcherNV0804.h"
#include "Corestead/switcher/CSwitcherORTU.h"
#include "Corestead/switcher/CSwitcherRMX.h"

#include <array>

namespace playout {
namespace {

struct ModelFamily {
    const char* model;
    SwitcherDriver driver;
};

// Exact names, as the configuration stores them; "KP1204 " has always carried its trailing blank.
constexpr std::array<ModelFamily, 10> kFamilies{{
    {"KP0804", SwitcherDriver::NV0804},
    {"KP1204 ", SwitcherDriver::NV0804},
    {"KP0404ASI", SwitcherDriver::NV0804},
    {"KP0301ASI", SwitcherDriver::NV0804},
    {"ORTU0804", SwitcherDriver::ORTU},
    {"NV0404ASI", SwitcherDriver::RMX},
    {"NV0804HD", SwitcherDriver::RMX},
    {"NV0808HD", SwitcherDriver::RMX},
    {"NV1608HD", SwitcherDriver::RMX},
    {"NV0802HD", SwitcherDriver::RMX},
}};

}  // namespace

SwitcherDriver SwitcherDriverForModel(const QString& model)
{
    // The comparison is exact, including case and blanks: "KP1204" without its trailing blank
    // matches no row and gets the Table driver.
    for (const ModelFamily& family : kFamilies) {
        if (model == QLatin1String(family.model))
            return family.driver;
    }
    return SwitcherDriver::Table;
}

std::unique_ptr<CSwitcher> NewSwitcherForModel(const QString& model, SwitcherEnvironment environment)
{
    switch (SwitcherDriverForModel(model)) {
    case SwitcherDriver::NV0804:
        return std::make_unique<CSwitcherNV0804>(std::move(environment));
    case SwitcherDriver::ORTU:
        return std::make_unique<CSwitcherORTU>(std::move(environment));
    case SwitcherDriver::RMX:
        return std::make_unique<CSwitcherRMX>(std::move(environment));
    case SwitcherDriver::Table:
        break;
    }
    return std::make_unique<CSwitcher>(std::move(environment));
}

std::unique_ptr<CSwitcher> CreateSwitcherForModel(const QString& model, int port, SwitcherEnvironment environment)
{
    auto switcher = NewSwitcherForModel(model, std::move(environment));
    // The model has to be set before LoadIni, which reads the path that SetModel builds.
    switcher->SetModel(model);
    switcher->SetComNumber(port);
    switcher->LoadIni();  // a failure is logged; the driver then refuses every switch
    return switcher;
}

}  // namespace playout
