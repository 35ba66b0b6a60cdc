#pragma once
// The Direct3D 12 debug layer: its switch and the queue of its messages.
//
// The driver checks every call whether or not the layer is on; the layer adds only the info queue's
// settings. The driver's messages go to stderr and are counted (KorrinD3D12Driver.h).

#include <d3d12.h>

typedef enum D3D12_MESSAGE_CATEGORY {
    D3D12_MESSAGE_CATEGORY_APPLICATION_DEFINED = 0,
    D3D12_MESSAGE_CATEGORY_MISCELLANEOUS = 1,
    D3D12_MESSAGE_CATEGORY_INITIALIZATION = 2,
    D3D12_MESSAGE_CATEGORY_CLEANUP = 3,
    D3D12_MESSAGE_CATEGORY_COMPILATION = 4,
    D3D12_MESSAGE_CATEGORY_STATE_CREATION = 5,
    D3D12_MESSAGE_CATEGORY_STATE_SETTING = 6,
    D3D12_MESSAGE_CATEGORY_STATE_GETTING = 7,
    D3D12_MESSAGE_CATEGORY_RESOURCE_MANIPULATION = 8,
    D3D12_MESSAGE_CATEGORY_EXECUTION = 9,
    D3D12_MESSAGE_CATEGORY_SHADER = 10,
} D3D12_MESSAGE_CATEGORY;

typedef enum D3D12_MESSAGE_SEVERITY {
    D3D12_MESSAGE_SEVERITY_CORRUPTION = 0,
    D3D12_MESSAGE_SEVERITY_ERROR = 1,
    D3D12_MESSAGE_SEVERITY_WARNING = 2,
    D3D12_MESSAGE_SEVERITY_INFO = 3,
    D3D12_MESSAGE_SEVERITY_MESSAGE = 4,
} D3D12_MESSAGE_SEVERITY;

// Message identifiers are numbers; only those that filters name are listed.
typedef enum D3D12_MESSAGE_ID {
    D3D12_MESSAGE_ID_UNKNOWN = 0,
} D3D12_MESSAGE_ID;

typedef struct D3D12_INFO_QUEUE_FILTER_DESC {
    UINT NumCategories;
    D3D12_MESSAGE_CATEGORY* pCategoryList;
    UINT NumSeverities;
    D3D12_MESSAGE_SEVERITY* pSeverityList;
    UINT NumIDs;
    D3D12_MESSAGE_ID* pIDList;
} D3D12_INFO_QUEUE_FILTER_DESC;

typedef struct D3D12_INFO_QUEUE_FILTER {
    D3D12_INFO_QUEUE_FILTER_DESC AllowList;
    D3D12_INFO_QUEUE_FILTER_DESC DenyList;
} D3D12_INFO_QUEUE_FILTER;

inline constexpr IID IID_ID3D12Debug = {0x344488B7, 0x6846, 0x474B, {0xB9, 0x89, 0xF0, 0x27, 0x44, 0x82, 0x45, 0xE0}};
inline constexpr IID IID_ID3D12InfoQueue = {
    0x0742A90B, 0xC387, 0x483F, {0xB9, 0x46, 0x30, 0xA7, 0xE4, 0xE6, 0x14, 0x58}};

struct ID3D12Debug : IUnknown {
    // Devices made afterwards answer ID3D12InfoQueue.
    virtual void STDMETHODCALLTYPE EnableDebugLayer() = 0;

protected:
    ~ID3D12Debug() = default;
};

// A device's message queue, when the debug layer was on at its creation.
struct ID3D12InfoQueue : IUnknown {
    STANDIN_PLACEHOLDER(SetMessageCountLimit)
    STANDIN_VOID_PLACEHOLDER(ClearStoredMessages)
    STANDIN_PLACEHOLDER(GetMessage)
    STANDIN_PLACEHOLDER(GetNumMessagesAllowedByStorageFilter)
    STANDIN_PLACEHOLDER(GetNumMessagesDeniedByStorageFilter)
    STANDIN_PLACEHOLDER(GetNumStoredMessages)
    STANDIN_PLACEHOLDER(GetNumStoredMessagesAllowedByRetrievalFilter)
    STANDIN_PLACEHOLDER(GetNumMessagesDiscardedByMessageCountLimit)
    STANDIN_PLACEHOLDER(GetMessageCountLimit)
    // The filter is kept; the driver's own messages (misuse it found) pass every filter.
    virtual HRESULT STDMETHODCALLTYPE AddStorageFilterEntries(D3D12_INFO_QUEUE_FILTER* pFilter) = 0;
    STANDIN_PLACEHOLDER(GetStorageFilter)
    STANDIN_VOID_PLACEHOLDER(ClearStorageFilter)
    STANDIN_PLACEHOLDER(PushEmptyStorageFilter)
    STANDIN_PLACEHOLDER(PushCopyOfStorageFilter)
    STANDIN_PLACEHOLDER(PushStorageFilter)
    STANDIN_VOID_PLACEHOLDER(PopStorageFilter)
    STANDIN_PLACEHOLDER(GetStorageFilterStackSize)
    STANDIN_PLACEHOLDER(AddRetrievalFilterEntries)
    STANDIN_PLACEHOLDER(GetRetrievalFilter)
    STANDIN_VOID_PLACEHOLDER(ClearRetrievalFilter)
    STANDIN_PLACEHOLDER(PushEmptyRetrievalFilter)
    STANDIN_PLACEHOLDER(PushCopyOfRetrievalFilter)
    STANDIN_PLACEHOLDER(PushRetrievalFilter)
    STANDIN_VOID_PLACEHOLDER(PopRetrievalFilter)
    STANDIN_PLACEHOLDER(GetRetrievalFilterStackSize)
    STANDIN_PLACEHOLDER(AddMessage)
    STANDIN_PLACEHOLDER(AddApplicationMessage)
    STANDIN_PLACEHOLDER(SetBreakOnCategory)
    // There is no debugger to break into: the setting is kept and answered.
    virtual HRESULT STDMETHODCALLTYPE SetBreakOnSeverity(D3D12_MESSAGE_SEVERITY Severity, BOOL bEnable) = 0;
    STANDIN_PLACEHOLDER(SetBreakOnID)
    STANDIN_PLACEHOLDER(GetBreakOnCategory)
    virtual BOOL STDMETHODCALLTYPE GetBreakOnSeverity(D3D12_MESSAGE_SEVERITY Severity) = 0;

protected:
    ~ID3D12InfoQueue() = default;
};
