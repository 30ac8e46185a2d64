/*
 * Reads a file whole into memory and, if it is a 64-bit little-endian ELF file, walks its section
 * headers to list the library names in DT_NEEDED entries and every dynamic symbol with whether
 * this file defines it. Every read goes through the bounds-checked Bytes view, so a truncated or
 * malformed file ends the walk early instead of reading past the buffer. Each section finds its
 * string table through sh_link. valid turns true once a dynamic section with a usable string table
 * is seen; any other file yields an empty, invalid result.
 */
#include "SharedObjectLinks.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace kav41test
{
namespace
{
// A bounds-checked view of the file's bytes.
class Bytes
{
public:
    explicit Bytes(std::vector<char> content)
        : data(std::move(content))
    {
    }

    template <typename T> bool get(std::size_t offset, T& out) const
    {
        // The check is written so nothing overflows: an offset past the end is rejected before the
        // subtraction. For example, with 10 bytes, offset 8 and a 4-byte T, 10 - 8 = 2 < 4, so it
        // fails.
        if (offset > data.size() || data.size() - offset < sizeof(T))
            return false;
        std::memcpy(&out, data.data() + offset, sizeof(T));
        return true;
    }

    // The zero-terminated string at offset within a string table; empty when it runs past the table.
    std::string string(const Elf64_Shdr& table, std::size_t offset) const
    {
        // Rejects an offset outside the table and a table reaching past the file; strnlen is
        // bounded by the bytes left in the table, so a missing terminator stops at the table's
        // end.
        if (offset >= table.sh_size || table.sh_offset > data.size() || data.size() - table.sh_offset < table.sh_size)
            return {};
        const char* begin = data.data() + table.sh_offset + offset;
        return std::string(begin, strnlen(begin, table.sh_size - offset));
    }

private:
    std::vector<char> data;
};
} // namespace

SharedObjectLinks SharedObjectLinks::read(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A missing or unreadable file gives an empty buffer, so the header read below fails and the
    // result stays invalid.
    const Bytes bytes(std::vector<char>{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()});

    SharedObjectLinks result;
    Elf64_Ehdr header{};
    // The size check makes sure the Elf64_Shdr structs read below match the file's own section
    // header layout.
    if (!bytes.get(0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
        header.e_shentsize != sizeof(Elf64_Shdr))
        return result;

    // If any header in the section table runs past the file, the whole result is returned empty.
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    for (std::size_t i = 0; i < sections.size(); ++i)
        if (!bytes.get(header.e_shoff + i * sizeof(Elf64_Shdr), sections[i]))
            return result;

    // sh_link names the section holding this section's strings; an out-of-range link gives null,
    // and that section is skipped.
    auto linkedStrings = [&sections](const Elf64_Shdr& section) -> const Elf64_Shdr*
    { return section.sh_link < sections.size() ? &sections[section.sh_link] : nullptr; };

    for (const auto& section : sections)
    {
        const auto* strings = linkedStrings(section);
        if (strings == nullptr)
            continue;

        if (section.sh_type == SHT_DYNAMIC)
        {
            // This is set even when the dynamic array turns out to be empty.
            result.valid = true;
            for (std::size_t offset = 0; offset + sizeof(Elf64_Dyn) <= section.sh_size; offset += sizeof(Elf64_Dyn))
            {
                Elf64_Dyn entry{};
                // DT_NULL ends the dynamic array; entries after it are not read.
                if (!bytes.get(section.sh_offset + offset, entry) || entry.d_tag == DT_NULL)
                    break;
                if (entry.d_tag == DT_NEEDED)
                    result.needed.push_back(bytes.string(*strings, entry.d_un.d_val));
            }
        }
        else if (section.sh_type == SHT_DYNSYM)
        {
            // Entry 0 is the null symbol.
            for (std::size_t offset = sizeof(Elf64_Sym); offset + sizeof(Elf64_Sym) <= section.sh_size;
                 offset += sizeof(Elf64_Sym))
            {
                Elf64_Sym symbol{};
                if (!bytes.get(section.sh_offset + offset, symbol))
                    break;
                // A symbol whose section index is SHN_UNDEF has to be found in another object, so
                // it is recorded as not defined.
                result.symbols.push_back(
                    DynamicSymbol{bytes.string(*strings, symbol.st_name), symbol.st_shndx != SHN_UNDEF});
            }
        }
    }
    return result;
}
} // namespace kav41test
