#pragma once
// The comparison of the expected results with an older copy of their file: which images were added,
// removed, changed or could not be compared, traced under "TestPixelFormatConvert" at level 5. It changes
// nothing and fails nothing; it shows a developer what a replaced results file changes.

#include "checks/harness/ImagesCSV.h"

#include <qelcore/String.h>

#include <vector>

namespace KR::Test {

// The expected-results file's path with ".old" before its extension.
qelcore::UTF16String GetOldResultsPath();

struct ResultsComparison {
    std::vector<Image const*> mAdded;       // in the new results only
    std::vector<Image const*> mRemoved;     // in the old results only
    std::vector<Image const*> mChanged;     // format, size or a plane's components differ
    std::vector<Image const*> mUnchanged;   // every plane within the tolerance of the conversion
    std::vector<Image const*> mUninspected; // a plane has no inspector
};

// Sorts the images of inNew by their counterparts in inOld, matched by key; the lists point into both.
ResultsComparison CompareResults(ImageMap const& inNew, ImageMap const& inOld);

// Compares sExpectedImages with the old results file, when there is one with images, and traces the lists.
void CompareWithOldResults();

// A tab and inHeading, then per image two tabs, its key, its format's name, " from " and its source
// format's name; nothing for an empty list.
void TraceImageList(char const* inHeading, std::vector<Image const*> const& inImages);

} // namespace KR::Test
