#pragma once
// The stand-in's store: a text file of objects, each an identifier, a type, a description and
// ordered elements.
//
//   bcdstore 1
//   object {bootmgr}
//   type=bootmgr
//   description=Windows Boot Manager
//   displayorder={current}
//
// Identifiers compare without regard to case; the file is UTF-8.
#include <string>
#include <utility>
#include <vector>

struct BcdObject {
    std::wstring id;
    std::wstring type;          // bootmgr, osloader, device, ...
    std::vector<std::pair<std::wstring, std::wstring>> elements;   // description first when set

    const std::wstring* Find(const std::wstring& name) const;
    void Set(const std::wstring& name, const std::wstring& value);
};

class BcdStore {
public:
    bool Load(const std::wstring& path);   // false when missing or not a store
    bool Save(const std::wstring& path) const;

    BcdObject* Find(const std::wstring& id);
    bool Add(const BcdObject& object);     // false when the identifier is taken
    bool Remove(const std::wstring& id);   // also drops it from every list that names it
    BcdObject& BootManager();              // made when missing
    const std::vector<BcdObject>& Objects() const { return m_objects; }

private:
    std::vector<BcdObject> m_objects;
};

bool SameId(const std::wstring& first, const std::wstring& second);
