// Intrusive circular doubly-linked lists. Every structure the engine chains
// (open tables, open indexes, pools, cached files) starts with a LINK4, so a
// pointer to the structure is a pointer to its link. A node sits on at most
// one list at a time.
#pragma once

struct LINK4 {
  LINK4 *n;  // next
  LINK4 *p;  // previous
};

struct LIST4 {
  LINK4 *last_node;  // null when empty; last_node->n is the first node
  int n_link;        // number of nodes
};

void l4add(LIST4 *list, void *node);                     // append at the end
void l4add_after(LIST4 *list, void *anchor, void *node);
void l4add_before(LIST4 *list, void *anchor, void *node);
void *l4first(const LIST4 *list);
void *l4last(const LIST4 *list);
void *l4next(const LIST4 *list, const void *node);  // null after the last; next of null is the first
void *l4prev(const LIST4 *list, const void *node);  // null before the first; prev of null is the last
void *l4pop(LIST4 *list);                           // remove and return the last
void l4remove(LIST4 *list, void *node);
int l4seek(const LIST4 *list, const void *node);    // 1 when node is on the list
