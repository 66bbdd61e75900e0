#pragma once

#include <QtGlobal>

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/*
    A double-ended queue whose nodes come from pooled chunks: the first
    chunk holds `capacity` nodes, and each chunk made when the free nodes
    run out holds as many nodes as the whole pool had before it (so the
    pool doubles). Popped nodes go back to the free list and chunks are
    given back only when the deque is destroyed, so steady traffic through
    the queue allocates nothing.

        ZEPDeque<QByteArray> waiting;
        waiting.pushBack(message);
        while (std::optional<QByteArray> next = waiting.popFront())
            send(*next);

    A pop of an empty deque gives none. Not thread-safe: one thread uses it.
*/
template <class Element>
class ZEPDeque
{
public:
    static constexpr std::size_t defaultCapacity = 256;

    explicit ZEPDeque(std::size_t capacity = defaultCapacity) : nextChunkNodes_(capacity > 0 ? capacity : 1)
    {
        list_.previous = list_.next = &list_;
        free_.previous = free_.next = &free_;
        addChunk();
    }
    // Whatever is still stored goes with its chunk.
    ~ZEPDeque() = default;

    ZEPDeque(const ZEPDeque &) = delete;
    ZEPDeque &operator=(const ZEPDeque &) = delete;

    void pushFront(Element element) { link(takeFreeNode(std::move(element)), &list_, list_.next); }
    void pushBack(Element element) { link(takeFreeNode(std::move(element)), list_.previous, &list_); }

    std::optional<Element> popFront() { return release(list_.next); }
    std::optional<Element> popBack() { return release(list_.previous); }

    // How many nodes the pool holds, stored or free.
    std::size_t poolNodes() const noexcept { return poolNodes_; }

private:
    struct Node
    {
        Node *previous = nullptr;
        Node *next = nullptr;
        std::optional<Element> element;
    };

    static void link(Node *node, Node *before, Node *after) noexcept
    {
        node->previous = before;
        node->next = after;
        before->next = node;
        after->previous = node;
    }
    static void unlink(Node *node) noexcept
    {
        node->previous->next = node->next;
        node->next->previous = node->previous;
    }

    void addChunk()
    {
        chunks_.push_back(std::make_unique<Node[]>(nextChunkNodes_));
        Node *chunk = chunks_.back().get();
        for (std::size_t index = 0; index < nextChunkNodes_; ++index)
            link(&chunk[index], free_.previous, &free_);
        poolNodes_ += nextChunkNodes_;
        nextChunkNodes_ = poolNodes_;
    }

    Node *takeFreeNode(Element element)
    {
        if (free_.next == &free_)
            addChunk();
        Node *node = free_.next;
        unlink(node);
        node->element.emplace(std::move(element));
        return node;
    }

    std::optional<Element> release(Node *node)
    {
        if (node == &list_)
            return std::nullopt;
        unlink(node);
        std::optional<Element> element = std::move(node->element);
        node->element.reset();
        link(node, free_.previous, &free_);
        return element;
    }

    Node list_;
    Node free_;
    std::vector<std::unique_ptr<Node[]>> chunks_;
    std::size_t nextChunkNodes_;
    std::size_t poolNodes_ = 0;
};
