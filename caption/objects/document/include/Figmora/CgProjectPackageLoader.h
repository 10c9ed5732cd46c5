#pragma once
// The page renderer's package reader: opens a caption package through the project document
// (CgFileOper, page-server reader) and logs what the project left out. The render service gives
// one to each page renderer (CCGPageSever::SetPackageLoader). Stateless; any thread.
#include "Figmora/ICgPackageLoader.h"

class CgProjectPackageLoader final : public ICgPackageLoader {
public:
    bool LoadPackage(const QString& path, const CgDrawContext& ownerContext,
                     std::vector<std::unique_ptr<CCgObject>>& page, std::string& error) override;
};
