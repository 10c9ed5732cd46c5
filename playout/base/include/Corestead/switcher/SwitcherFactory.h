#pragma once
// Choosing the switcher driver for a configured model name.
#include "Corestead/switcher/CSwitcher.h"

#include <QString>

#include <memory>

namespace playout {

enum class SwitcherDriver {
    Table,   // CSwitcher: commands from the model's table
    NV0804,  // CSwitcherNV0804
    ORTU,    // CSwitcherORTU
    RMX,     // CSwitcherRMX
};

// The driver family of a model. Names compare exactly: "KP1204 " keeps its trailing blank, and a
// model no family claims ("ORTU0802", "NV1204", "Others", ...) is table-driven.
SwitcherDriver SwitcherDriverForModel(const QString& model);

// A new, unconfigured driver of the model's family.
std::unique_ptr<CSwitcher> NewSwitcherForModel(const QString& model, SwitcherEnvironment environment = {});

// The whole start-up sequence: the model's driver, then SetModel, SetComNumber and LoadIni in that
// order. Never null: a driver whose table could not be loaded refuses every switch (logged).
std::unique_ptr<CSwitcher> CreateSwitcherForModel(const QString& model, int port,
                                                  SwitcherEnvironment environment = {});

}  // namespace playout
