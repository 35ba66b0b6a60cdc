/*
 * Sorts the current expected images against an older set of results and traces the outcome,
 * without changing either. CompareWithOldResults reads the old file into a local map and hands it
 * to CompareResults together with sExpectedImages, which has to be filled by then, or every old
 * image is listed as removed. CompareResults pairs images by key and lets Compare judge each pair
 * plane by plane. The resulting lists hold pointers into both maps, so they are good only while
 * the maps live and keep their entries.
 */
#include "checks/harness/OldResults.h"

#include "checks/harness/CheckImage.h"
#include "checks/harness/CheckNames.h"
#include "checks/harness/ConvertCheckResults.h"

#include "core/config/Trace.h"

namespace KR::Test {

namespace {

constexpr char kCategory[] = "TestPixelFormatConvert";

// Whether a plane of inNew differs from the same plane of inOld, both laid out as inInfo says.
bool PlaneDiffers(GroupInfo const& inInfo, int inPlane, Inspector const& inInspector, u8 const* inNew, u8 const* inOld,
                  int inWidth, int inHeight)
{
    // One set of group count, row count and strides serves both images, which is why Compare first
    // makes sure that format and size agree. The row stride comes from BytesPerRow rather than
    // from groups times group size, so bytes at the end of a row do not shift the next one.
    auto const groups = static_cast<u32>(inInfo.GroupsPerWidth(inWidth));
    auto const rows = static_cast<u32>(inInfo.PixelsPerHeight(inHeight, inPlane));
    auto const rowBytes = static_cast<u32>(inInfo.BytesPerRow(inWidth, inPlane));
    auto const groupBytes = static_cast<u32>(inInfo.ComponentsPerGroupX(inPlane) * inInfo.BytesPerComponent());
    PairIterator2D const start(Iterator2D(inNew, groupBytes, rowBytes, groups),
                               Iterator2D(inOld, groupBytes, rowBytes, groups));
    return FindFirstErrorPair(start, groups, rows, inInspector).has_value();
}

enum class Verdict { kChanged, kUnchanged, kUninspected };

Verdict Compare(Image const& inNew, Image const& inOld)
{
    // This test has to come first: below, the old image's format and size are used to walk both
    // buffers, and a smaller new buffer would be read past its end. A missing buffer counts as
    // changed, even when both are missing.
    if (inNew.mFormat != inOld.mFormat || inNew.mWidth != inOld.mWidth || inNew.mHeight != inOld.mHeight ||
        !inNew.mBuffer || !inOld.mBuffer)
        return Verdict::kChanged;
    GroupInfo const info(inOld.mFormat);
    auto const* newPlane = static_cast<u8 const*>(inNew.mBuffer.get());
    auto const* oldPlane = static_cast<u8 const*>(inOld.mBuffer.get());
    bool changed = false;
    bool uninspected = false;
    // Stops at the first plane that differs. A plane without an inspector does not stop the loop,
    // and both pointers still move past it so that the next plane is read from its own start.
    for (int plane = 0; !changed && plane < info.Planes(); ++plane) {
        float const tolerance = GetConversionTolerance(inOld.mFormat, inNew.mFormat);
        Inspector inspector;
        if (!FindInspector(info, plane, tolerance, inspector))
            uninspected = true;
        else
            changed = PlaneDiffers(info, plane, inspector, newPlane, oldPlane, inOld.mWidth, inOld.mHeight);
        newPlane += info.BytesPerPlane(inOld.mWidth, inOld.mHeight, plane);
        oldPlane += info.BytesPerPlane(inOld.mWidth, inOld.mHeight, plane);
    }
    // Tested before changed, so a plane without an inspector outweighs a difference found in a
    // later plane. When the difference comes first, the loop ends before reaching the other plane
    // and the verdict is kChanged.
    if (uninspected)
        return Verdict::kUninspected;
    return changed ? Verdict::kChanged : Verdict::kUnchanged;
}

std::string NameOf(qelmediatypes::PixelFormat const& inFormat)
{
    return qelcore::string::UTF16to8(GetPixelFormatName(inFormat, false));
}

} // namespace

qelcore::UTF16String GetOldResultsPath() { return GetExpectedResultsPath(kResultsBaseName + u".old"); }

// With keys a and b in the new map and b and c in the old one, a is added, b goes to Compare and c
// is removed.
ResultsComparison CompareResults(ImageMap const& inNew, ImageMap const& inOld)
{
    ResultsComparison lists;
    // Bound by reference, so that &image is the address of the map's own element; a copy per
    // iteration would leave dangling pointers in the lists.
    for (auto const& [key, image] : inNew) {
        auto const old = inOld.find(key);
        if (old == inOld.end()) {
            lists.mAdded.push_back(&image);
            continue;
        }
        switch (Compare(image, old->second)) {
        case Verdict::kUninspected:
            lists.mUninspected.push_back(&image);
            KR_TRACE(kCategory, 5, "Missing inspector! " << old->second.mFormat << TraceEndl);
            break;
        case Verdict::kChanged:
            lists.mChanged.push_back(&image);
            break;
        case Verdict::kUnchanged:
            lists.mUnchanged.push_back(&image);
            break;
        }
    }
    for (auto const& [key, image] : inOld)
        if (!inNew.contains(key))
            lists.mRemoved.push_back(&image);
    return lists;
}

void TraceImageList(char const* inHeading, std::vector<Image const*> const& inImages)
{
    if (inImages.empty())
        return;
    KR_TRACE(kCategory, 5, "\t" << inHeading << TraceEndl);
    for (Image const* image : inImages)
        KR_TRACE(kCategory, 5,
                 "\t\t" << image->mKey << " " << NameOf(image->mFormat) << " from " << NameOf(image->mFormatProvenance)
                        << TraceEndl);
}

void CompareWithOldResults()
{
    qelcore::UTF16String const path = GetOldResultsPath();
    ImageMap old;
    // Without a usable old file this returns silently, before anything is traced.
    if (path.empty() || !ReadExpectedResults(path, old))
        return;
    KR_TRACE(kCategory, 5,
             "Found old results file - comparing " << qelcore::string::UTF16to8(path) << "\n"
                                                   << TraceEndl);
    ResultsComparison const lists = CompareResults(sExpectedImages, old);
    TraceImageList("Added: ", lists.mAdded);
    TraceImageList("Removed: ", lists.mRemoved);
    TraceImageList("Changed: ", lists.mChanged);
    TraceImageList("Uninspected: ", lists.mUninspected);
    KR_TRACE(kCategory, 5, "\t Unchanged: " << lists.mUnchanged.size() << TraceEndl);
}

} // namespace KR::Test
