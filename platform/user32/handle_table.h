// Hands out handle values for objects the application refers to by handle, as the platform's
// user objects are: an index and a generation, so a handle to a destroyed object never finds the
// object that reuses its slot. Objects keep their address while they live.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace user32 {

template <typename T>
class HandleTable {
public:
    // Stores the object and returns its handle, never 0; 0 when the table is full.
    std::uintptr_t add(std::unique_ptr<T> object)
    {
        const std::optional<std::size_t> index = freeSlot();
        if (!index)
            return 0;
        slots_[*index].object = std::move(object);
        return encode(*index, slots_[*index].generation);
    }

    // Returns the object behind a live handle; nullptr for stale or made-up values.
    T* find(std::uintptr_t handle) const
    {
        const std::optional<std::size_t> index = liveIndex(handle);
        return index ? slots_[*index].object.get() : nullptr;
    }

    // Takes the object out and retires its handle; the caller decides when it dies.
    std::unique_ptr<T> remove(std::uintptr_t handle)
    {
        const std::optional<std::size_t> index = liveIndex(handle);
        if (!index)
            return nullptr;
        Slot& slot = slots_[*index];
        slot.generation = slot.generation == maxGeneration ? 1 : slot.generation + 1;
        return std::move(slot.object);
    }

    // Lists the handles of all live objects.
    std::vector<std::uintptr_t> handles() const
    {
        std::vector<std::uintptr_t> live;
        for (std::size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].object)
                live.push_back(encode(i, slots_[i].generation));
        return live;
    }

private:
    struct Slot {
        std::unique_ptr<T> object;
        std::uintptr_t generation = 1;
    };

    static constexpr unsigned indexBits = 16;
    static constexpr std::uintptr_t indexMask = (std::uintptr_t{1} << indexBits) - 1;
    static constexpr std::size_t maxIndex = indexMask - 1;  // index + 1 fits the mask
    static constexpr std::uintptr_t maxGeneration = 0x7FFF;

    static std::uintptr_t encode(std::size_t index, std::uintptr_t generation)
    {
        return generation << indexBits | (index + 1);
    }

    // Finds an empty slot, growing the table when all are taken; nothing when it is full.
    std::optional<std::size_t> freeSlot()
    {
        const auto empty = std::ranges::find_if(slots_, [](const Slot& s) { return !s.object; });
        if (empty != slots_.end())
            return static_cast<std::size_t>(empty - slots_.begin());
        if (slots_.size() > maxIndex)
            return std::nullopt;
        slots_.emplace_back();
        return slots_.size() - 1;
    }

    // Decodes a handle to the index of its live slot.
    std::optional<std::size_t> liveIndex(std::uintptr_t handle) const
    {
        const std::uintptr_t position = handle & indexMask;
        if (position == 0 || position > slots_.size())
            return std::nullopt;
        const Slot& slot = slots_[position - 1];
        if (!slot.object || slot.generation != handle >> indexBits)
            return std::nullopt;
        return position - 1;
    }

    std::vector<Slot> slots_;
};

}  // namespace user32
