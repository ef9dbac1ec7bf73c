// Intrusive circular doubly-linked lists.
#include "l4list.h"

// Valid because every node begins with a LINK4, so a node pointer can be used as its link.
static LINK4 *l4link(const void *node) {
  return static_cast<LINK4 *>(const_cast<void *>(node));
}

void l4add(LIST4 *list, void *node) {
  if (list->last_node == nullptr)
    l4add_after(list, nullptr, node);
  else
    l4add_after(list, list->last_node, node);
}

void l4add_after(LIST4 *list, void *anchor, void *node) {
  LINK4 *link = l4link(node);
  // On an empty list the anchor is ignored and the node is linked to itself, becoming both first
  // and last.
  if (list->last_node == nullptr) {
    link->n = link->p = link;
    list->last_node = link;
  } else {
    LINK4 *a = l4link(anchor);
    link->p = a;
    link->n = a->n;
    a->n->p = link;
    a->n = link;
    // Inserting after the last node makes the new node the last, which is how l4add appends.
    if (a == list->last_node) list->last_node = link;
  }
  list->n_link++;
}

void l4add_before(LIST4 *list, void *anchor, void *node) {
  if (list->last_node == nullptr) {
    l4add_after(list, nullptr, node);
    return;
  }
  // last_node is never moved here, so inserting before the first node puts the new node between
  // the last and the old first, making it the new first. Example: with A,B (last B), inserting X
  // before A gives B->n == X, so the order is X,A,B.
  LINK4 *a = l4link(anchor);
  LINK4 *link = l4link(node);
  link->n = a;
  link->p = a->p;
  a->p->n = link;
  a->p = link;
  list->n_link++;
}

void *l4first(const LIST4 *list) {
  return list->last_node == nullptr ? nullptr : list->last_node->n;
}

void *l4last(const LIST4 *list) { return list->last_node; }

void *l4next(const LIST4 *list, const void *node) {
  if (node == nullptr) return l4first(list);
  // The list is circular, so the next of the last node would be the first again; stopping here
  // ends the walk.
  if (node == list->last_node) return nullptr;
  return l4link(node)->n;
}

void *l4prev(const LIST4 *list, const void *node) {
  if (node == nullptr) return list->last_node;
  if (list->last_node == nullptr || node == list->last_node->n) return nullptr;
  return l4link(node)->p;
}

void *l4pop(LIST4 *list) {
  LINK4 *last = list->last_node;
  if (last != nullptr) l4remove(list, last);
  return last;
}

void l4remove(LIST4 *list, void *node) {
  LINK4 *link = l4link(node);
  if (link == nullptr || list->last_node == nullptr) return;
  // A node linked to itself is the only node, so the list becomes empty.
  if (link->n == link) {
    list->last_node = nullptr;
  } else {
    link->p->n = link->n;
    link->n->p = link->p;
    // Removing the last node makes its predecessor the last.
    if (link == list->last_node) list->last_node = link->p;
  }
  link->n = link->p = nullptr;
  list->n_link--;
}

int l4seek(const LIST4 *list, const void *node) {
  for (void *on = l4first(list); on != nullptr; on = l4next(list, on))
    if (on == node) return 1;
  return 0;
}
