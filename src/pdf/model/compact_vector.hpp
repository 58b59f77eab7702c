#pragma once
// A vector held in one pointer: its size and capacity sit in the heap block, in front of the
// elements, and an empty vector holds no block. Arrays and dictionaries are the values most of
// a document is made of, so every value is one word plus its type, not three words.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace trovik::pdf {

template <typename T>
class CompactVector {
public:
    using value_type = T;
    using size_type = std::size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;
    using pointer = T*;
    using const_pointer = const T*;
    using iterator = T*;
    using const_iterator = const T*;
    using reverse_iterator = std::reverse_iterator<iterator>;
    using const_reverse_iterator = std::reverse_iterator<const_iterator>;

    CompactVector() noexcept = default;
    CompactVector(std::initializer_list<T> items) : CompactVector(items.begin(), items.end()) {}
    // Delegating makes this a constructed object before the first element is copied, so an
    // element whose copy throws has the destructor free the block and the elements made so far.
    template <std::input_iterator It>
    CompactVector(It first, It last) : CompactVector() {
        if constexpr (std::forward_iterator<It>) reserve(static_cast<size_type>(std::distance(first, last)));
        for (; first != last; ++first) emplace_back(*first);
    }
    CompactVector(const CompactVector& other) : CompactVector(other.begin(), other.end()) {}
    CompactVector(CompactVector&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    CompactVector& operator=(const CompactVector& other) {
        if (this != &other) *this = CompactVector(other);
        return *this;
    }
    CompactVector& operator=(CompactVector&& other) noexcept {
        if (this != &other) {
            destroy();
            block_ = std::exchange(other.block_, nullptr);
        }
        return *this;
    }
    CompactVector& operator=(std::initializer_list<T> items) { return *this = CompactVector(items); }
    ~CompactVector() { destroy(); }

    size_type size() const noexcept { return block_ ? block_->size : 0; }
    size_type capacity() const noexcept { return block_ ? block_->capacity : 0; }
    bool empty() const noexcept { return size() == 0; }
    static constexpr size_type max_size() noexcept { return std::numeric_limits<std::uint32_t>::max(); }

    T* data() noexcept { return block_ ? block_->items() : nullptr; }
    const T* data() const noexcept { return block_ ? block_->items() : nullptr; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }
    reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
    reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

    T& operator[](size_type i) noexcept { return data()[i]; }
    const T& operator[](size_type i) const noexcept { return data()[i]; }
    T& at(size_type i) {
        if (i >= size()) throw std::out_of_range("CompactVector::at");
        return data()[i];
    }
    const T& at(size_type i) const {
        if (i >= size()) throw std::out_of_range("CompactVector::at");
        return data()[i];
    }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size() - 1]; }
    const T& back() const noexcept { return data()[size() - 1]; }

    // Exactly `wanted` elements of room when it grows: what is reserved is not rounded up.
    void reserve(size_type wanted) {
        if (wanted > capacity()) reallocate(wanted);
    }
    void shrink_to_fit() {
        if (empty()) {
            destroy();
        } else if (size() < capacity()) {
            reallocate(size());
        }
    }
    void clear() noexcept {
        if (block_) {
            std::destroy_n(block_->items(), block_->size);
            block_->size = 0;
        }
    }

    template <typename... Args>
    T& emplace_back(Args&&... args) {
        if (size() == capacity()) {
            // The new element may be made from one already held: build it before moving house.
            T item(std::forward<Args>(args)...);
            reallocate(grown());
            T& made = *std::construct_at(block_->items() + block_->size, std::move(item));
            ++block_->size;
            return made;
        }
        // Counted once made: an element whose making throws is not there to destroy.
        T& made = *std::construct_at(block_->items() + block_->size, std::forward<Args>(args)...);
        ++block_->size;
        return made;
    }
    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    void pop_back() noexcept { std::destroy_at(block_->items() + --block_->size); }

    void resize(size_type wanted) {
        if (wanted < size()) {
            std::destroy(begin() + wanted, end());
            block_->size = static_cast<std::uint32_t>(wanted);
            return;
        }
        reserve(wanted);
        while (size() < wanted) emplace_back();
    }

    iterator insert(const_iterator at, T item) {
        const size_type index = static_cast<size_type>(at - begin());
        emplace_back(std::move(item));
        std::rotate(begin() + index, end() - 1, end());
        return begin() + index;
    }
    template <std::input_iterator It>
    iterator insert(const_iterator at, It first, It last) {
        const size_type index = static_cast<size_type>(at - begin());
        // Copied first: the range may be this vector's own elements, which growing would move.
        CompactVector added(first, last);
        const size_type before = size();
        reserve(before + added.size());
        for (T& item : added) emplace_back(std::move(item));
        std::rotate(begin() + index, begin() + before, end());
        return begin() + index;
    }
    iterator erase(const_iterator at) { return erase(at, at + 1); }
    iterator erase(const_iterator first, const_iterator last) {
        const size_type from = static_cast<size_type>(first - begin());
        const size_type to = static_cast<size_type>(last - begin());
        if (from == to) return begin() + from;
        std::move(begin() + to, end(), begin() + from);
        const size_type left = size() - (to - from);
        std::destroy(begin() + left, end());
        block_->size = static_cast<std::uint32_t>(left);
        return begin() + from;
    }

    void swap(CompactVector& other) noexcept { std::swap(block_, other.block_); }

    friend bool operator==(const CompactVector& a, const CompactVector& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    struct Block {
        std::uint32_t size;
        std::uint32_t capacity;
        T* items() noexcept { return reinterpret_cast<T*>(this + 1); }
    };
    static_assert(sizeof(Block) == 8 && alignof(std::max_align_t) >= 8);

    size_type grown() const {
        const size_type now = capacity();
        if (now == max_size()) throw std::length_error("CompactVector is full");
        return now == 0 ? 1 : std::min<size_type>(max_size(), now * 2);
    }

    void reallocate(size_type wanted) {
        static_assert(alignof(T) <= 8, "elements follow an 8-byte header");
        static_assert(std::is_nothrow_move_constructible_v<T>);
        if (wanted > max_size()) throw std::length_error("CompactVector is full");
        auto* fresh = static_cast<Block*>(::operator new(sizeof(Block) + wanted * sizeof(T)));
        fresh->size = 0;
        fresh->capacity = static_cast<std::uint32_t>(wanted);
        if (block_) {
            std::uninitialized_move_n(block_->items(), block_->size, fresh->items());
            fresh->size = block_->size;
            destroy();
        }
        block_ = fresh;
    }

    void destroy() noexcept {
        if (!block_) return;
        std::destroy_n(block_->items(), block_->size);
        ::operator delete(block_);
        block_ = nullptr;
    }

    Block* block_ = nullptr;
};

// As std::erase_if does for a std::vector: drops the elements `remove` picks, keeping the
// order of the rest, and says how many went.
template <typename T, typename Predicate>
std::size_t erase_if(CompactVector<T>& items, Predicate remove) {
    auto kept_end = std::remove_if(items.begin(), items.end(), remove);
    const auto removed = static_cast<std::size_t>(items.end() - kept_end);
    items.erase(kept_end, items.end());
    return removed;
}

}  // namespace trovik::pdf
