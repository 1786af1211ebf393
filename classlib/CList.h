/*
 * Keeps each element in its own heap node, linked both ways, with head and tail pointers and a
 * count. A POSITION is a node's address cast to an opaque pointer, so it stays usable across other
 * insertions and removals until its own node is removed. Every insertion goes through Link and
 * every removal through RemoveAt. Both of these patch the neighbouring nodes or, at an end of the
 * list, the head or tail pointer.
 */
#pragma once
// CList: MFC's doubly linked list, walked with POSITION values.
#include <windows.h>

// An opaque place in a CList or CMap; NULL means none (the end of a walk).
struct CPositionTag;
typedef CPositionTag* POSITION;

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList {
public:
    // The block-size argument is accepted and ignored; nodes are allocated one at a time.
    explicit CList(INT_PTR /*blockSize*/ = 10) : m_pNodeHead(nullptr), m_pNodeTail(nullptr), m_nCount(0) {}
    ~CList() { RemoveAll(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }

    // GetHead and GetTail read the end node directly, so the list must not be empty.
    TYPE& GetHead() { return m_pNodeHead->data; }
    const TYPE& GetHead() const { return m_pNodeHead->data; }
    TYPE& GetTail() { return m_pNodeTail->data; }
    const TYPE& GetTail() const { return m_pNodeTail->data; }

    POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(ToPosition(m_pNodeHead), newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(ToPosition(m_pNodeTail), newElement); }
    TYPE RemoveHead()
    {
        // The value is copied out before RemoveAt frees the node that holds it.
        TYPE value = m_pNodeHead->data;
        RemoveAt(ToPosition(m_pNodeHead));
        return value;
    }
    TYPE RemoveTail()
    {
        TYPE value = m_pNodeTail->data;
        RemoveAt(ToPosition(m_pNodeTail));
        return value;
    }
    void RemoveAll()
    {
        // Saves each node's successor before deleting it; tail and count are reset afterwards
        // because the loop only moves the head.
        while (m_pNodeHead) {
            Node* next = m_pNodeHead->next;
            delete m_pNodeHead;
            m_pNodeHead = next;
        }
        m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return ToPosition(m_pNodeHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pNodeTail); }
    // Return the element at `position` and move `position` on (NULL after the last one).
    TYPE& GetNext(POSITION& position) { return Step(position, true); }
    const TYPE& GetNext(POSITION& position) const { return Step(position, true); }
    TYPE& GetPrev(POSITION& position) { return Step(position, false); }
    const TYPE& GetPrev(POSITION& position) const { return Step(position, false); }

    TYPE& GetAt(POSITION position) { return ToNode(position)->data; }
    const TYPE& GetAt(POSITION position) const { return ToNode(position)->data; }
    void SetAt(POSITION position, ARG_TYPE newElement) { ToNode(position)->data = newElement; }
    void RemoveAt(POSITION position)
    {
        Node* node = ToNode(position);
        (node->prev ? node->prev->next : m_pNodeHead) = node->next;
        (node->next ? node->next->prev : m_pNodeTail) = node->prev;
        delete node;
        --m_nCount;
    }

    // A NULL position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        // With an empty list both neighbours come out null, so Link makes the new node both the
        // head and the tail.
        Node* next = position ? ToNode(position) : m_pNodeHead;
        return Link(next ? next->prev : nullptr, next, newElement);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        Node* prev = position ? ToNode(position) : m_pNodeTail;
        return Link(prev, prev ? prev->next : nullptr, newElement);
    }

    // Searches after `startAfter` (from the head when NULL) with operator==.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = nullptr) const
    {
        // The node at startAfter is itself skipped; to find the next match, pass the previous
        // result.
        Node* node = startAfter ? ToNode(startAfter)->next : m_pNodeHead;
        for (; node; node = node->next) {
            if (node->data == searchValue)
                return ToPosition(node);
        }
        return nullptr;
    }
    // Walks from the head, so the cost grows with the index; index 2 takes two steps. An
    // out-of-range index gives NULL.
    POSITION FindIndex(INT_PTR index) const
    {
        if (index < 0 || index >= m_nCount)
            return nullptr;
        Node* node = m_pNodeHead;
        while (index--)
            node = node->next;
        return ToPosition(node);
    }

private:
    struct Node {
        Node* next;
        Node* prev;
        TYPE data;
    };
    static POSITION ToPosition(Node* node) { return reinterpret_cast<POSITION>(node); }
    static Node* ToNode(POSITION position) { return reinterpret_cast<Node*>(position); }

    // Reads the node before moving the position, so GetNext on the tail returns the tail's element
    // and leaves the position NULL.
    TYPE& Step(POSITION& position, bool forward) const
    {
        Node* node = ToNode(position);
        position = ToPosition(forward ? node->next : node->prev);
        return node->data;
    }
    POSITION Link(Node* prev, Node* next, ARG_TYPE newElement)
    {
        // The element is default-constructed and then assigned, so TYPE needs a default
        // constructor and assignment.
        Node* node = new Node{next, prev, TYPE()};
        node->data = newElement;
        (prev ? prev->next : m_pNodeHead) = node;
        (next ? next->prev : m_pNodeTail) = node;
        ++m_nCount;
        return ToPosition(node);
    }

    Node* m_pNodeHead;
    Node* m_pNodeTail;
    INT_PTR m_nCount;
};
