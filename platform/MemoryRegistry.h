#pragma once

#include "platform/Registry.h"

#include <map>
#include <utility>

// A registry held in memory. Key and value names are compared without regard
// to case; each key grants the rights it is given, every right by default.
class MemoryRegistry : public Registry
{
public:
    // Creates the key when needed and sets one of its values.
    void setValue(Key root, const QByteArray& keyName, const QByteArray& valueName, Type type, const QByteArray& data);
    // Creates the key when needed and sets the rights that an open may ask for.
    void setGrantedAccess(Key root, const QByteArray& keyName, Access rights);
    // How many keys are open now.
    int openKeyCount() const { return int(m_open.size()); }

    Status
    RegOpenKeyExA(Key root, const QByteArray& subKey, std::uint32_t options, Access access, Key* result) override;
    Status RegQueryValueExA(Key key, const QByteArray& valueName, Type* type, char* data, std::uint32_t* size) override;
    Status RegCloseKey(Key key) override;

private:
    struct Value
    {
        Type type;
        QByteArray data;
    };
    struct StoredKey
    {
        Access granted = AllAccess;
        std::map<QByteArray, Value> values;
    };
    using Path = std::pair<Key, QByteArray>;

    static Path pathOf(Key root, const QByteArray& keyName) { return {root, keyName.toLower()}; }

    std::map<Path, StoredKey> m_keys;
    std::map<Key, Path> m_open;
    Key m_nextHandle = 1;
};
