#pragma once
// The DXGI factories of versions 1.5 and 1.6, adapters listed in order of GPU preference, and the adapter
// of version 1.6.
//
// The system's factory and the Direct3D 12 driver's answer them.

#include <dxgi1_4.h>

typedef enum DXGI_GPU_PREFERENCE {
    DXGI_GPU_PREFERENCE_UNSPECIFIED = 0,
    DXGI_GPU_PREFERENCE_MINIMUM_POWER = 1,
    DXGI_GPU_PREFERENCE_HIGH_PERFORMANCE = 2,
} DXGI_GPU_PREFERENCE;

inline constexpr IID IID_IDXGIFactory5 = {0x7632E1F5, 0xEE65, 0x4DCA, {0x87, 0xFD, 0x84, 0xCD, 0x75, 0xF8, 0x83, 0x8D}};
inline constexpr IID IID_IDXGIFactory6 = {0xC1B6694F, 0xFF09, 0x44A9, {0xB0, 0x3C, 0x77, 0x90, 0x0A, 0x0A, 0x1D, 0x17}};

inline constexpr IID IID_IDXGIAdapter4 = {0x3C8D99D1, 0x4FBF, 0x4181, {0xA8, 0x2C, 0xAF, 0x66, 0xBF, 0x7B, 0xD2, 0x4E}};

struct IDXGIAdapter4 : IDXGIAdapter3 {
    STANDIN_PLACEHOLDER(GetDesc3)

protected:
    ~IDXGIAdapter4() = default;
};

struct IDXGIFactory5 : IDXGIFactory4 {
    STANDIN_PLACEHOLDER(CheckFeatureSupport)

protected:
    ~IDXGIFactory5() = default;
};

struct IDXGIFactory6 : IDXGIFactory5 {
    // The adapter at Adapter in the order of GpuPreference, with one reference for the caller, for the
    // interface riid (IDXGIAdapter1 or below); DXGI_ERROR_NOT_FOUND past the last.
    virtual HRESULT STDMETHODCALLTYPE EnumAdapterByGpuPreference(UINT Adapter, DXGI_GPU_PREFERENCE GpuPreference,
                                                                 REFIID riid, void** ppvAdapter) = 0;

protected:
    ~IDXGIFactory6() = default;
};
