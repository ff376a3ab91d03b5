#ifndef OFDKIT_DOCUMENT_OFD_DOCUMENTINTERNAL_H
#define OFDKIT_DOCUMENT_OFD_DOCUMENTINTERNAL_H

// Helpers shared by the document and page sources.

// Puts one entry into each of three lists kept in step, at the index (the end
// when it equals their size): 1 when all three took it, else 0 with all three
// as they were.
template <class A, class B, class C, class VA, class VB, class VC>
int OFD_InsertInStep(A& a, B& b, C& c, int index, const VA& va, const VB& vb, const VC& vc) {
  if (!a.InsertAt(index, va)) return 0;
  if (!b.InsertAt(index, vb)) {
    a.RemoveAt(index);
    return 0;
  }
  if (!c.InsertAt(index, vc)) {
    b.RemoveAt(index);
    a.RemoveAt(index);
    return 0;
  }
  return 1;
}

template <class A, class B, class C>
void OFD_RemoveInStep(A& a, B& b, C& c, int index) {
  a.RemoveAt(index);
  b.RemoveAt(index);
  c.RemoveAt(index);
}

#endif
