#pragma once
// Multisampling, as resources describe it.

#include <windef.h>

typedef struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
} DXGI_SAMPLE_DESC;
