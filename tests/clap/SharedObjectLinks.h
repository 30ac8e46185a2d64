#pragma once

// What a built module asks of the dynamic linker, read from its file as readelf -d and --dyn-syms show it: the
// libraries it needs at load and the symbols of its dynamic symbol table.

#include <string>
#include <vector>

namespace kav41test
{
struct DynamicSymbol
{
    std::string name;
    bool defined = false; // false: imported from another object at load
};

struct SharedObjectLinks
{
    bool valid = false; // a 64-bit little-endian ELF file with a dynamic section
    std::vector<std::string> needed;
    std::vector<DynamicSymbol> symbols;

    static SharedObjectLinks read(const std::string& path);
};
} // namespace kav41test
