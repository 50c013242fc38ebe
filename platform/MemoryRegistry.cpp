/*
 * Keeps the stored keys in one map and the open handles in another, where a handle leads to the
 * path of its key. The setters fill the first map, an open adds a handle to the second, and a
 * query goes from handle to path to value. No key is ever removed, so the path behind an open
 * handle can be looked up with at().
 */
#include "platform/MemoryRegistry.h"

#include <cstring>

void MemoryRegistry::setValue(
    Key root, const QByteArray& keyName, const QByteArray& valueName, Type type, const QByteArray& data)
{
    m_keys[pathOf(root, keyName)].values[valueName.toLower()] = {type, data};
}

void MemoryRegistry::setGrantedAccess(Key root, const QByteArray& keyName, Access rights)
{
    m_keys[pathOf(root, keyName)].granted = rights;
}

Registry::Status
MemoryRegistry::RegOpenKeyExA(Key root, const QByteArray& subKey, std::uint32_t, Access access, Key* result)
{
    const auto stored = m_keys.find(pathOf(root, subKey));
    if (stored == m_keys.end()) {
        return FileNotFound;
    }
    // One right outside the granted ones refuses the open: with Read granted, asking for SetValue
    // leaves 0x2 and gives AccessDenied.
    if ((access & ~stored->second.granted) != 0) {
        return AccessDenied;
    }
    *result = m_nextHandle++;
    m_open.emplace(*result, stored->first);
    return Success;
}

Registry::Status
MemoryRegistry::RegQueryValueExA(Key key, const QByteArray& valueName, Type* type, char* data, std::uint32_t* size)
{
    const auto open = m_open.find(key);
    if (open == m_open.end()) {
        return InvalidHandle;
    }
    const auto& values = m_keys.at(open->second).values;
    const auto value = values.find(valueName.toLower());
    if (value == values.end()) {
        return FileNotFound;
    }
    if (type) {
        *type = value->second.type;
    }
    const QByteArray& stored = value->second.data;
    const auto needed = static_cast<std::uint32_t>(stored.size());
    // A null buffer skips this check, so *size may hold anything then. On MoreData the type has
    // already been set.
    if (data && needed > *size) {
        *size = needed;
        return MoreData;
    }
    if (data) {
        std::memcpy(data, stored.constData(), needed);
    }
    *size = needed;
    return Success;
}

Registry::Status MemoryRegistry::RegCloseKey(Key key)
{
    return m_open.erase(key) == 1 ? Success : InvalidHandle;
}
