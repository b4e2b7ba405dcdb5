#include "classes.h"

#include "process.h"

#include <algorithm>
#include <string>
#include <vector>

namespace user32 {
namespace {

// Atoms of registered classes start here, as the platform's string atoms do.
constexpr UINT_PTR firstAtom = 0xC000;
constexpr UINT_PTR lastAtom = 0xFFFF;

// Tells whether a class name argument is an atom rather than a string pointer.
bool isAtom(LPCWSTR name)
{
    return reinterpret_cast<UINT_PTR>(name) <= lastAtom;
}

// Lowers ASCII letters so that lookups ignore their case.
std::wstring folded(LPCWSTR name)
{
    std::wstring text(name);
    std::ranges::transform(text, text.begin(),
                           [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; });
    return text;
}

// Finds a registered class by name or atom.
const WindowClass* find(LPCWSTR name)
{
    const auto& classes = process().classes;
    if (isAtom(name)) {
        const UINT_PTR atom = reinterpret_cast<UINT_PTR>(name);
        const bool known = atom >= firstAtom && atom - firstAtom < classes.size();
        return known ? &classes[atom - firstAtom] : nullptr;
    }
    const std::wstring key = folded(name);
    const auto found = std::ranges::find(classes, key, &WindowClass::name);
    return found == classes.end() ? nullptr : &*found;
}

}  // namespace

WNDPROC findClassProcedure(LPCWSTR name)
{
    const WindowClass* windowClass = name ? find(name) : nullptr;
    return windowClass ? windowClass->procedure : nullptr;
}

}  // namespace user32

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpwcx)
{
    using namespace user32;
    const bool valid = lpwcx && lpwcx->cbSize == sizeof(WNDCLASSEXW) && lpwcx->lpfnWndProc &&
                       lpwcx->lpszClassName && !isAtom(lpwcx->lpszClassName) &&
                       *lpwcx->lpszClassName;
    auto& classes = process().classes;
    if (!valid || find(lpwcx->lpszClassName) || firstAtom + classes.size() > lastAtom)
        return 0;
    classes.push_back({folded(lpwcx->lpszClassName), lpwcx->lpfnWndProc});
    return static_cast<ATOM>(firstAtom + classes.size() - 1);
}
