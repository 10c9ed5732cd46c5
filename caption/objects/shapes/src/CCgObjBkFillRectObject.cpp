/*
 * Paints the box through the base class's FillPlain alone, so the inherited m_clrChecker and
 * m_nCellSize have no effect here.
 */
#include "Figmora/CCgObjBkFillRectObject.h"

FIGMORA_IMPLEMENT_DYNCREATE(CCgObjBkFillRectObject, CCgFillRectObject)

CCgObjBkFillRectObject::CCgObjBkFillRectObject() = default;

CCgObjBkFillRectObject::~CCgObjBkFillRectObject() = default;

int CCgObjBkFillRectObject::MakeBitmap(CgDrawContext& dc, int x, int y)
{
    FillPlain(dc, x, y);
    return 1;
}

int CCgObjBkFillRectObject::Doit()
{
    return ReadBackDibMap();
}
