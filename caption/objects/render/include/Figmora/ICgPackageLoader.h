#pragma once
// Opens a caption package (.cg) into a list of page objects: unpacking, parsing the project and
// decoding its pictures. The page renderer calls it on the command thread outside its page lock;
// the project document fills it in, tests fake it.
#include <QString>

#include <memory>
#include <string>
#include <vector>

class CCgObject;
class CgDrawContext;

class ICgPackageLoader {
public:
    virtual ~ICgPackageLoader() = default;
    // Fills page (empty on entry) back to front. False with a reason on failure; whatever page
    // then holds is released by the caller.
    virtual bool LoadPackage(const QString& path, const CgDrawContext& ownerContext,
                             std::vector<std::unique_ptr<CCgObject>>& page, std::string& error) = 0;
};
