#include <qelscripting/RefCounted.h>

namespace qelscripting {

RefCountedInterface::~RefCountedInterface() = default;

RefCountedObject::~RefCountedObject() = default;

void RefCountedObject::AddRef() { mCount.fetch_add(1); }

void RefCountedObject::Release()
{
    if (mCount.fetch_sub(1) == 1 && !mDestroying.exchange(true))
        delete this;
}

} // namespace qelscripting
