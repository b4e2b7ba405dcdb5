// Surfaces of the CPU pipeline, which the device draws into, presents and hands out to the
// program when it locks a surface: the bookkeeping of their lazy clears (a row takes the last clear
// when it is next written or read, refilling only the columns drawn before), and the depth clear's
// mapping of 0-1 onto 0-65535.
// Not done: pitches wider than a row, formats other than X8R8G8B8 and D16, multisampling.
#include <raster.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <new>

namespace raster {

namespace {

std::size_t areaOf(int width, int height)
{
    return static_cast<std::size_t>(std::max(width, 0)) *
           static_cast<std::size_t>(std::max(height, 0));
}

// Fills with memset when every byte of the value is the same (the common clears: 0 and all ones),
// which the C library does faster than any store loop; otherwise with std::fill.
template <class T>
void fillWith(std::span<T> values, T value)
{
    if (values.empty())
        return;  // a row of a zero-width surface has no storage at all
    const auto lowByte = static_cast<unsigned char>(value & 0xFFu);
    const auto everyByte = static_cast<T>(static_cast<T>(~T{0}) / 0xFFu);  // 0x0101...
    if (value == static_cast<T>(lowByte * everyByte))
        std::memset(values.data(), lowByte, values.size() * sizeof(T));
    else if constexpr (sizeof(T) == sizeof(wchar_t))
        std::wmemset(reinterpret_cast<wchar_t*>(values.data()), static_cast<wchar_t>(value),
                     values.size());
    else
        std::fill(values.begin(), values.end(), value);
}

}  // namespace

template <class T>
LazySurface<T>::LazySurface(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), area_(areaOf(width, height)),
      own_(static_cast<T*>(std::calloc(std::max<std::size_t>(area_, 1), sizeof(T)))),
      values_(own_.get()), held_(static_cast<std::size_t>(height_), RowExtent<T>{T{}, width_, 0}),
      stale_(static_cast<std::size_t>(height_))
{
    if (!own_)
        throw std::bad_alloc();
}

template <class T>
void LazySurface<T>::takeClear(int y)
{
    RowExtent<T>& held = held_[y];
    T* first = values_ + static_cast<std::size_t>(y) * width_;
    if (held.fill != clearValue_)
        fillWith(std::span(first, first + width_), clearValue_);
    else if (held.begin < held.end)
        fillWith(std::span(first + held.begin, first + held.end), clearValue_);
    held = {clearValue_, width_, 0};
    stale_[y] = 0;
}

template <class T>
RowWriter<T> LazySurface<T>::rows(int first, int end)
{
    // Runs of rows are long and mostly taken already: the C library finds the stale ones faster
    // than a loop over the flags. Stale rows come in streaks (a clear leaves every row stale),
    // taken without searching again.
    const std::uint8_t* const flags = stale_.data();
    for (int y = first; y < end;) {
        const auto* stale = static_cast<const std::uint8_t*>(
            std::memchr(flags + y, 1, static_cast<std::size_t>(end - y)));
        if (!stale)
            break;
        for (y = static_cast<int>(stale - flags); y < end && flags[y]; ++y)
            takeClear(y);
    }
    return RowWriter<T>(values_, held_.data(), width_);
}

template <class T>
std::span<T> LazySurface<T>::span(int y, int begin, int end)
{
    const RowWriter<T> writer = rows(y, y + 1);
    return begin < end ? writer.span(y, begin, end) : std::span<T>();
}

template <class T>
std::span<T> LazySurface<T>::row(int y)
{
    return span(y, 0, width_);
}

template <class T>
std::span<T> LazySurface<T>::all()
{
    for (int y = 0; y < height_; ++y)
        row(y);
    return {values_, area_};
}

template <class T>
std::span<const T> LazySurface<T>::settled()
{
    for (int y = 0; y < height_; ++y)
        if (stale_[y])
            takeClear(y);
    return {values_, area_};
}

template <class T>
T LazySurface<T>::at(int x, int y) const
{
    return stale_[y] ? clearValue_ : values_[static_cast<std::size_t>(y) * width_ + x];
}

template <class T>
RowExtent<T> LazySurface<T>::rowExtent(int y) const
{
    if (stale_[y])
        return {clearValue_, 0, 0};
    const RowExtent<T>& held = held_[y];
    return held.begin < held.end ? held : RowExtent<T>{held.fill, 0, 0};
}

template <class T>
std::pair<int, int> LazySurface<T>::takenRows() const
{
    const std::uint8_t* const flags = stale_.data();
    const auto count = static_cast<std::size_t>(height_);
    const auto* first =
        count > 0 ? static_cast<const std::uint8_t*>(std::memchr(flags, 0, count)) : nullptr;
    if (!first)
        return {height_, 0};
    const auto* last = static_cast<const std::uint8_t*>(memrchr(flags, 0, count));
    return {static_cast<int>(first - flags), static_cast<int>(last - flags) + 1};
}

template <class T>
bool LazySurface<T>::holdsClear(int first, int end) const
{
    return !std::memchr(stale_.data() + first, 0, static_cast<std::size_t>(end - first));
}

template <class T>
void LazySurface<T>::moveTo(T* values)
{
    T* const destination = memoryOf(values);
    if (destination != values_)
        std::copy(values_, values_ + area_, destination);
    values_ = destination;
}

template <class T>
void LazySurface<T>::clearInto(T* values, std::span<const RowExtent<T>> holds, T value)
{
    T* const destination = memoryOf(values);
    if (destination != values_) {
        if (holds.size() == held_.size())
            std::copy(holds.begin(), holds.end(), held_.begin());
        else
            std::fill(held_.begin(), held_.end(), RowExtent<T>{value, 0, width_});
        values_ = destination;
    }
    clearTo(value);
}

template <class T>
void LazySurface<T>::clearTo(T value)
{
    clearValue_ = value;
    std::fill(stale_.begin(), stale_.end(), std::uint8_t{1});
}

template class LazySurface<std::uint32_t>;
template class LazySurface<std::uint16_t>;

void DepthSurface::clear(float depth)
{
    const float clamped = std::isnan(depth) ? 0.0f : std::clamp(depth, 0.0f, 1.0f);
    clearTo(static_cast<std::uint16_t>(std::lround(clamped * 65535.0f)));  // 0-1 onto 0-65535
}

}  // namespace raster
