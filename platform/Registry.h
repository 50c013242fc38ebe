#pragma once

#include <QByteArray>
#include <cstdint>

// The system registry as the program reads it: open a subkey of a predefined
// root key with the rights an access mask asks for, read one value into the
// caller's buffer, close. Names and data are bytes in the system's code page.
class Registry
{
public:
    using Key = std::uint32_t; // HKEY: a predefined root or a handle from an open
    using Status = std::int32_t; // LSTATUS
    using Access = std::uint32_t; // REGSAM
    using Type = std::uint32_t;

    static constexpr Key LocalMachine = 0x80000002; // HKEY_LOCAL_MACHINE

    enum : Status {
        Success = 0,
        FileNotFound = 2,
        AccessDenied = 5,
        InvalidHandle = 6,
        MoreData = 234,
    };

    enum : Type {
        String = 1, // REG_SZ
        ExpandString = 2, // REG_EXPAND_SZ
        Binary = 3, // REG_BINARY
        Dword = 4, // REG_DWORD, least significant byte first
        MultiString = 7, // REG_MULTI_SZ
    };

    enum : Access {
        QueryValue = 0x1,
        SetValue = 0x2,
        CreateSubKey = 0x4,
        EnumerateSubKeys = 0x8,
        Notify = 0x10,
        CreateLink = 0x20,
        ReadControl = 0x20000,
        Read = ReadControl | QueryValue | EnumerateSubKeys | Notify, // KEY_READ
        AllAccess = 0xF003F, // KEY_ALL_ACCESS
    };

    virtual ~Registry() = default;

    // Opens the subkey of a predefined root key. AccessDenied when the key does
    // not grant every right of the mask, FileNotFound when there is no such key.
    virtual Status RegOpenKeyExA(Key root, const QByteArray& subKey, std::uint32_t options, Access access, Key* result)
        = 0;
    // Gives the value's type, copies its data into the buffer of *size bytes and
    // sets *size to the size of the data. MoreData, with *size set and the buffer
    // not filled, when the data does not fit; a null buffer asks for the size only.
    // The size must not be null.
    virtual Status RegQueryValueExA(Key key, const QByteArray& valueName, Type* type, char* data, std::uint32_t* size)
        = 0;
    virtual Status RegCloseKey(Key key) = 0;
};
