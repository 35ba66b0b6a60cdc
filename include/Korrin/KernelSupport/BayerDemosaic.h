#pragma once
// Demosaicing of a colour-filter-array mosaic of 32-bit float photosites into four-channel float pixels.
// The mosaic is read in the order red, green / green, blue: red at even column and even row. The other
// orders are read through the exchange of red and blue (swap) and the vertical flip of source and
// destination. One work item makes one 2 x 2 cell, whose top-left (x, y) is even; width and height are
// even.
//
// Samples are named by their colour and their offset from the cell's top-left, x then y, where 9 stands
// for -1 and 8 for -2: R00 is (x, y), G10 (x + 1, y), G01 (x, y + 1), B11 (x + 1, y + 1), B91 (x - 1,
// y + 1), R80 (x - 2, y). A neighbour outside the image is replaced by the cell's own sample of its colour,
// so that no sample outside the image is read.
//
// The colour matrix is nine row-major floats; its rows make output red, green and blue from the camera's
// (r, g, b). Every work item reads it itself, so that a work group of any shape has it.

#include <Korrin/KernelSupport/ColorSpaceConvert.h>
#include <Korrin/KernelSupport/PixelUtils.h>

// The working space of the edge-directed method: the power 1 / 2.4 of the linear value.
KR_FUNC float ToLirrelSpace(float inValue) { return FromLinearColor(inValue); }

KR_FUNC float FromLirrelSpace(float inValue) { return ToLinearColor(inValue); }

// Where the photosites lie: offset and pitch in floats; flip reads row y from row height - 1 - y; the
// samples are taken to the Lirrel space where lirrel is set.
typedef struct KR_ALIGN16 BayerMosaic_ {
    int offset;
    int pitch;
    int flip;
    int width;
    int height;
    int lirrel;
} BayerMosaic;

KR_FUNC BayerMosaic MakeBayerMosaic(int inOffset, int inPitch, int inFlip, int inWidth, int inHeight, int inLirrel)
{
    BayerMosaic mosaic;
    mosaic.offset = inOffset;
    mosaic.pitch = inPitch;
    mosaic.flip = inFlip;
    mosaic.width = inWidth;
    mosaic.height = inHeight;
    mosaic.lirrel = inLirrel;
    return mosaic;
}

// The edges a cell touches: its first or last two columns or rows.
typedef struct KR_ALIGN16 BayerEdges_ {
    bool left;
    bool top;
    bool right;
    bool bottom;
} BayerEdges;

KR_FUNC BayerEdges CellEdges(int inX, int inY, int inWidth, int inHeight)
{
    BayerEdges edges;
    edges.left = inX <= 0;
    edges.top = inY <= 0;
    edges.right = inX >= inWidth - 2;
    edges.bottom = inY >= inHeight - 2;
    return edges;
}

KR_FUNC float ReadBayer(KR_GLOBAL_PTR(float) inSrc, BayerMosaic inMosaic, int inX, int inY)
{
    const int row = inMosaic.flip != 0 ? inMosaic.height - 1 - inY : inY;
    const float value = ReadFloat(inSrc, inMosaic.offset + PixelIndex(inMosaic.pitch, inX, row), false);
    return inMosaic.lirrel != 0 ? ToLirrelSpace(value) : value;
}

// The sample at (x, y), or inFallback without reading when it lies outside the image.
KR_FUNC float ReadBayerOr(KR_GLOBAL_PTR(float) inSrc, BayerMosaic inMosaic, int inX, int inY, bool inOutside,
                          float inFallback)
{
    if (inOutside)
        return inFallback;
    return ReadBayer(inSrc, inMosaic, inX, inY);
}

// The cell's four photosites and the neighbours of the bilinear method.
typedef struct KR_ALIGN16 BayerSamples_ {
    float R00;
    float G10;
    float G01;
    float B11;
    float B99;
    float B19;
    float B91;
    float G90;
    float G09;
    float G21;
    float G12;
    float R20;
    float R02;
    float R22;
} BayerSamples;

KR_FUNC BayerSamples ReadBayerSamples(KR_GLOBAL_PTR(float) inSrc, BayerMosaic inMosaic, int inX, int inY)
{
    const BayerEdges e = CellEdges(inX, inY, inMosaic.width, inMosaic.height);
    BayerSamples s;
    s.R00 = ReadBayer(inSrc, inMosaic, inX, inY);
    s.G10 = ReadBayer(inSrc, inMosaic, inX + 1, inY);
    s.G01 = ReadBayer(inSrc, inMosaic, inX, inY + 1);
    s.B11 = ReadBayer(inSrc, inMosaic, inX + 1, inY + 1);
    s.B99 = ReadBayerOr(inSrc, inMosaic, inX - 1, inY - 1, e.left || e.top, s.B11);
    s.B19 = ReadBayerOr(inSrc, inMosaic, inX + 1, inY - 1, e.top, s.B11);
    s.B91 = ReadBayerOr(inSrc, inMosaic, inX - 1, inY + 1, e.left, s.B11);
    s.G90 = ReadBayerOr(inSrc, inMosaic, inX - 1, inY, e.left, s.G10);
    s.G09 = ReadBayerOr(inSrc, inMosaic, inX, inY - 1, e.top, s.G01);
    s.G21 = ReadBayerOr(inSrc, inMosaic, inX + 2, inY + 1, e.right, s.G01);
    s.G12 = ReadBayerOr(inSrc, inMosaic, inX + 1, inY + 2, e.bottom, s.G10);
    s.R20 = ReadBayerOr(inSrc, inMosaic, inX + 2, inY, e.right, s.R00);
    s.R02 = ReadBayerOr(inSrc, inMosaic, inX, inY + 2, e.bottom, s.R00);
    s.R22 = ReadBayerOr(inSrc, inMosaic, inX + 2, inY + 2, e.right || e.bottom, s.R00);
    return s;
}

// The four pixels of a cell, BGRA: (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1).
typedef struct KR_ALIGN16 BayerCell_ {
    float4 p00;
    float4 p10;
    float4 p01;
    float4 p11;
} BayerCell;

KR_FUNC BayerCell MakeBayerCell(float4 inP00, float4 inP10, float4 inP01, float4 inP11)
{
    BayerCell cell;
    cell.p00 = inP00;
    cell.p10 = inP10;
    cell.p01 = inP01;
    cell.p11 = inP11;
    return cell;
}

KR_FUNC float4 BayerPixel(float inB, float inG, float inR) { return make_float4(inB, inG, inR, 1.0f); }

KR_FUNC BayerCell BilinearCell(BayerSamples s)
{
    return MakeBayerCell(
        BayerPixel((s.B99 + s.B19 + s.B91 + s.B11) * 0.25f, (s.G90 + s.G10 + s.G09 + s.G01) * 0.25f, s.R00),
        BayerPixel((s.B19 + s.B11) * 0.5f, s.G10, (s.R00 + s.R20) * 0.5f),
        BayerPixel((s.B91 + s.B11) * 0.5f, s.G01, (s.R00 + s.R02) * 0.5f),
        BayerPixel(s.B11, (s.G10 + s.G01 + s.G21 + s.G12) * 0.25f, (s.R00 + s.R20 + s.R02 + s.R22) * 0.25f));
}

// Each photosite in its own colour, the other two 0.
KR_FUNC BayerCell BayeredCell(float inR00, float inG10, float inG01, float inB11)
{
    return MakeBayerCell(BayerPixel(0.0f, 0.0f, inR00), BayerPixel(0.0f, inG10, 0.0f), BayerPixel(0.0f, inG01, 0.0f),
                         BayerPixel(inB11, 0.0f, 0.0f));
}

// The cell's red and blue everywhere, the green of its row.
KR_FUNC BayerCell NearestCell(float inR00, float inG10, float inG01, float inB11)
{
    return MakeBayerCell(BayerPixel(inB11, inG10, inR00), BayerPixel(inB11, inG10, inR00),
                         BayerPixel(inB11, inG01, inR00), BayerPixel(inB11, inG01, inR00));
}

// The colour matrix from element inOffset; with inSwapRB its first and last columns are exchanged, so
// that it takes the camera's blue from the kernels' red.
KR_FUNC Float3x3 ReadBayerMatrix(KR_GLOBAL_PTR(float) inMatrix, int inOffset, int inSwapRB)
{
    const int first = inSwapRB != 0 ? 2 : 0;
    const int last = 2 - first;
    Float3x3 rows;
    rows.m00 = ReadFloat(inMatrix, inOffset + first, false);
    rows.m01 = ReadFloat(inMatrix, inOffset + 1, false);
    rows.m02 = ReadFloat(inMatrix, inOffset + last, false);
    rows.m10 = ReadFloat(inMatrix, inOffset + 3 + first, false);
    rows.m11 = ReadFloat(inMatrix, inOffset + 4, false);
    rows.m12 = ReadFloat(inMatrix, inOffset + 3 + last, false);
    rows.m20 = ReadFloat(inMatrix, inOffset + 6 + first, false);
    rows.m21 = ReadFloat(inMatrix, inOffset + 7, false);
    rows.m22 = ReadFloat(inMatrix, inOffset + 6 + last, false);
    return rows;
}

// What the camera's colour becomes: r, g and b limited by the clip's x, y and z, then the matrix, then
// with inApplyGamma the power 1 / 2.4. Alpha is kept.
typedef struct KR_ALIGN16 BayerColour_ {
    float4 clip;
    Float3x3 rows;
    int applyGamma;
} BayerColour;

KR_FUNC BayerColour MakeBayerColour(float4 inClip, Float3x3 inRows, int inApplyGamma)
{
    BayerColour colour;
    colour.clip = inClip;
    colour.rows = inRows;
    colour.applyGamma = inApplyGamma;
    return colour;
}

KR_FUNC float4 Recolor(float4 inPixel, BayerColour inColour)
{
    const float4 limited = make_float4(inPixel.w, min(inPixel.z, inColour.clip.x), min(inPixel.y, inColour.clip.y),
                                       min(inPixel.x, inColour.clip.z));
    float4 converted = ColorSpaceConvert(limited, inColour.rows);
    if (inColour.applyGamma != 0)
        converted = make_float4(converted.x, FromLinearColor(converted.y), FromLinearColor(converted.z),
                                FromLinearColor(converted.w));
    return SwapComponentOrder(converted);
}

KR_FUNC float4 RecolorLirrel(float4 inPixel, BayerColour inColour)
{
    const float4 linearLight =
        make_float4(FromLirrelSpace(inPixel.x), FromLirrelSpace(inPixel.y), FromLirrelSpace(inPixel.z), inPixel.w);
    return Recolor(linearLight, inColour);
}

KR_FUNC BayerCell RecolorCell(BayerCell inCell, BayerColour inColour, int inLirrel)
{
    if (inLirrel != 0)
        return MakeBayerCell(RecolorLirrel(inCell.p00, inColour), RecolorLirrel(inCell.p10, inColour),
                             RecolorLirrel(inCell.p01, inColour), RecolorLirrel(inCell.p11, inColour));
    return MakeBayerCell(Recolor(inCell.p00, inColour), Recolor(inCell.p10, inColour), Recolor(inCell.p01, inColour),
                         Recolor(inCell.p11, inColour));
}

// The cell's pixels at their places; with inFlip row y goes to row height - 1 - y.
KR_FUNC void WriteBayerCell(BayerCell inCell, KR_GLOBAL_PTR(float4) outDest, int inPitch, DevicePixelFormat inFormat,
                            int inFlip, int inHeight, int inX, int inY)
{
    const int top = inFlip != 0 ? inHeight - 1 - inY : inY;
    const int bottom = inFlip != 0 ? top - 1 : top + 1;
    WritePixel(inCell.p00, outDest, inPitch, inFormat, inX, top);
    WritePixel(inCell.p10, outDest, inPitch, inFormat, inX + 1, top);
    WritePixel(inCell.p01, outDest, inPitch, inFormat, inX, bottom);
    WritePixel(inCell.p11, outDest, inPitch, inFormat, inX + 1, bottom);
}

// Green at a red or blue site c from the same-colour samples two away (u2 up, l2 left, r2 right, d2 down)
// and the greens beside it: the mean of the vertical and horizontal estimates where the two directions
// vary alike, else the estimate of the direction that varies less.
KR_FUNC float LirrelEdgeInterpolate(float u2, float u1, float l2, float l1, float c, float r1, float r2, float d1,
                                    float d2)
{
    const float hY = (c - u2) + (c - d2);
    const float hX = (c - r2) + (c - l2);
    const float gY = (d1 + u1) * 0.5f + hY * 0.25f;
    const float gX = (r1 + l1) * 0.5f + hX * 0.25f;
    const float gA = (gY + gX) * 0.5f;
    const float dY = d1 - u1;
    const float dX = l1 - r1;
    const float threshold = 0.0125f * (d1 + l1 + u1 + r1 + d2 + l2 + u2 + r2);
    const float a = (fabsf(dY) + fabsf(hY)) - (fabsf(dX) + fabsf(hX));
    if (fabsf(a) < threshold)
        return gA;
    return a < 0.0f ? gY : gX;
}

// The first pass of the edge-directed method: the bilinear cell in the Lirrel space with green at the red
// and blue sites taken along edges.
KR_FUNC BayerCell LirrelGreenCell(KR_GLOBAL_PTR(float) inSrc, BayerMosaic inMosaic, int inX, int inY)
{
    const BayerSamples s = ReadBayerSamples(inSrc, inMosaic, inX, inY);
    const float R80 = ReadBayerOr(inSrc, inMosaic, inX - 2, inY, inX <= 1, s.R00);
    const float R08 = ReadBayerOr(inSrc, inMosaic, inX, inY - 2, inY <= 1, s.R00);
    const float B31 = ReadBayerOr(inSrc, inMosaic, inX + 3, inY + 1, inX >= inMosaic.width - 3, s.B11);
    const float B13 = ReadBayerOr(inSrc, inMosaic, inX + 1, inY + 3, inY >= inMosaic.height - 3, s.B11);
    BayerCell cell = BilinearCell(s);
    cell.p00.y = LirrelEdgeInterpolate(R08, s.G09, R80, s.G90, s.R00, s.G10, s.R20, s.G01, s.R02);
    cell.p11.y = LirrelEdgeInterpolate(s.B19, s.G10, s.B91, s.G01, s.B11, s.G21, B31, s.G12, B13);
    return cell;
}

// A green of the first pass's output, or inFallback without reading when it lies outside the image.
KR_FUNC float ReadGreenOr(KR_GLOBAL_PTR(float4) inSrc, int inPitch, DevicePixelFormat inFormat, int inX, int inY,
                          bool inOutside, float inFallback)
{
    if (inOutside)
        return inFallback;
    const float4 pixel = ReadPixel(inSrc, inPitch, inFormat, inX, inY);
    return pixel.y;
}

// The second pass: red and blue of the first pass plus the local green detail, green minus the mean green
// of the same-colour neighbours, so that they follow the edge-directed green.
KR_FUNC BayerCell LirrelChromaCell(KR_GLOBAL_PTR(float4) inSrc, int inPitch, DevicePixelFormat inFormat, int inWidth,
                                   int inHeight, int inX, int inY)
{
    const BayerEdges e = CellEdges(inX, inY, inWidth, inHeight);
    const float4 p00 = ReadPixel(inSrc, inPitch, inFormat, inX, inY);
    const float4 p10 = ReadPixel(inSrc, inPitch, inFormat, inX + 1, inY);
    const float4 p01 = ReadPixel(inSrc, inPitch, inFormat, inX, inY + 1);
    const float4 p11 = ReadPixel(inSrc, inPitch, inFormat, inX + 1, inY + 1);
    BayerCell cell = MakeBayerCell(p00, p10, p01, p11);
    const float g20 = ReadGreenOr(inSrc, inPitch, inFormat, inX + 2, inY, e.right, cell.p01.y);
    const float g02 = ReadGreenOr(inSrc, inPitch, inFormat, inX, inY + 2, e.bottom, cell.p10.y);
    const float g22 = ReadGreenOr(inSrc, inPitch, inFormat, inX + 2, inY + 2, e.right || e.bottom, cell.p11.y);
    const float g99 = ReadGreenOr(inSrc, inPitch, inFormat, inX - 1, inY - 1, e.left || e.top, cell.p11.y);
    const float g19 = ReadGreenOr(inSrc, inPitch, inFormat, inX + 1, inY - 1, e.top, cell.p10.y);
    const float g91 = ReadGreenOr(inSrc, inPitch, inFormat, inX - 1, inY + 1, e.left, cell.p01.y);
    const float g00 = cell.p00.y;
    const float g11 = cell.p11.y;
    cell.p10.z += cell.p10.y - (g00 + g20) * 0.5f;
    cell.p01.z += cell.p01.y - (g00 + g02) * 0.5f;
    cell.p11.z += g11 - (g00 + g20 + g02 + g22) * 0.25f;
    cell.p00.x += g00 - (g99 + g19 + g91 + g11) * 0.25f;
    cell.p10.x += cell.p10.y - (g19 + g11) * 0.5f;
    cell.p01.x += cell.p01.y - (g91 + g11) * 0.5f;
    return cell;
}
