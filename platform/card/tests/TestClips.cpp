/*
 * Builds the recipe for the card's small test clips and hands it to the clip writer.
 * WriteVideoClip goes through CardClip, so a test that needs another size or codec can change the
 * returned recipe and call WriteClip itself.
 */
#include "TestClips.h"

namespace vexmira_test {

ClipRecipe CardClip(int frames, int rateNum, int rateDen)
{
    ClipRecipe recipe;
    recipe.codec = showpipe_test::ClipCodec::Ffv1;
    recipe.width = 64;
    recipe.height = 36;
    recipe.sarNum = 1;
    recipe.sarDen = 1;
    recipe.rateNum = rateNum;
    recipe.rateDen = rateDen;
    recipe.frames = frames;
    recipe.markBits = true;
    return recipe;
}

void WriteVideoClip(const std::filesystem::path& path, int frames, int rateNum, int rateDen)
{
    WriteClip(path, CardClip(frames, rateNum, rateDen));
}

std::wstring Wide(const std::filesystem::path& path)
{
    return path.wstring();
}

}  // namespace vexmira_test
