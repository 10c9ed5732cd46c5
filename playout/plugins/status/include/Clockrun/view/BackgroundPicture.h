#pragma once
// The strip's background pictures (2011 simplified Chinese, 2012 traditional Chinese, 2013 English):
// four dark panels with soft edges on a transparent ground, behind the four groups of labels. They
// are PNGs painted by tools/clockrun-backgrounds and compiled into the plug-in.
//
// Plain functions; any thread (QImage only, no widgets).
#include <QImage>

namespace playout::clockrun {

// A 32-bit picture with its colour channels multiplied by its alpha, c = c x a / 255 with the
// remainder dropped, as the blend that draws it expects; a picture of another depth is returned as
// it is.
QImage PremultiplyPicture(const QImage& picture);

// The compiled-in picture of that number, premultiplied; a null image for an unknown number.
QImage LoadBackgroundPicture(int id);

}  // namespace playout::clockrun
