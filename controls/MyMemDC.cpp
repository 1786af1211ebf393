#include "controls/MyMemDC.h"

CMyMemDC::CMyMemDC(CDC* pDC) : m_pDC(pDC) {}

CMyMemDC::~CMyMemDC() {}
