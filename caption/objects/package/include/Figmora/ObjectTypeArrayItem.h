#pragma once
// One entry of a page's per-type object array: the objects of one kind in their list order. The
// project document and the page editor model exchange a page as 13 of these, indexed by type index.
// The list does not own the objects.
#include <vector>

class CCgObject;

struct ObjectTypeArrayItem {
    int type = 0;  // the type index of the entry (0 to 12)
    std::vector<CCgObject*> objects;
};
