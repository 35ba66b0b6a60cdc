#pragma once
// The names of the conversion kernels between a format and the device's float BGRA pixel, made from the
// format's token (the name of its kPixelFormat_ constant without the prefix).

#define KR_TO_FLOAT(Token) "PixelFormatConvert_" #Token "_To_BGRA_4444_32f_Kernel"
#define KR_FROM_FLOAT(Token) "PixelFormatConvert_BGRA_4444_32f_To_" #Token "_Kernel"
