// Text blocks of a straightened page's reduced mask, picture regions, and
// the two-column layout.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "Engine/Pdf/PageImage/Header/PageImageAnalyzer.h"
#include "Engine/Pdf/PageImage/PageImageWork.h"

namespace {

constexpr int32_t kBlockSlots = PageImageAnalyzer::kBlockListSize - 1;
constexpr int32_t kPictureSlots = PageImageAnalyzer::kPictureListSize - 1;

int64_t OverlapArea(const IntRect& a, const IntRect& b) {
  const int64_t w = static_cast<int64_t>(std::min(a.x1, b.x1)) - std::max(a.x0, b.x0) + 1;
  const int64_t h = static_cast<int64_t>(std::min(a.y1, b.y1)) - std::max(a.y0, b.y0) + 1;
  return w > 0 && h > 0 ? w * h : 0;
}

int64_t Area(const IntRect& r) {
  return (static_cast<int64_t>(r.x1) - r.x0 + 1) * (static_cast<int64_t>(r.y1) - r.y0 + 1);
}

void AppendBlock(PageImageWork& w, const IntRect& r, uint8_t solid) {
  // Past the last counted slot a block overwrites it without being counted.
  const int32_t slot = w.blockCount < kBlockSlots ? w.blockCount++ : kBlockSlots;
  w.blocks[slot] = r;
  w.solid[slot] = solid;
  w.removed[slot] = 0;
}

void AppendPicture(PageImageWork& w, const IntRect& r) {
  if (w.pictureCount < kPictureSlots) {
    w.pictureMerged[w.pictureCount] = 0;
    w.pictures[w.pictureCount++] = r;
  }
}

// Drops removed blocks, recomputes heights and sorts by bottom edge.
void Rebuild(PageImageWork& w) {
  int32_t n = 0;
  for (int32_t i = 0; i < w.blockCount; ++i) {
    if (w.removed[i]) continue;
    w.blocks[n] = w.blocks[i];
    w.solid[n] = w.solid[i];
    ++n;
  }
  w.blockCount = n;
  for (int32_t i = 0; i < n; ++i) {
    w.heights[i] = w.blocks[i].y1 - w.blocks[i].y0 + 1;
    w.removed[i] = 0;
    w.order[i] = i;
  }
  std::stable_sort(w.order, w.order + n,
                   [&](int32_t a, int32_t b) { return w.blocks[a].y1 < w.blocks[b].y1; });
}

void FirstCandidates(PageImageWork& w) {
  int32_t p = 0;
  for (int32_t s = 0; s < w.blockCount; ++s) {
    const int32_t i = w.order[s];
    while (p < w.blockCount && !(w.blocks[i].y0 < w.blocks[w.order[p]].y1 + 60)) ++p;
    w.firstCandidate[i] = p;
  }
}

// First sorted position whose block's bottom is at or below y.
int32_t FirstBottomAtOrBelow(const PageImageWork& w, int32_t y) {
  return static_cast<int32_t>(
      std::lower_bound(w.order, w.order + w.blockCount, y,
                       [&](int32_t b, int32_t v) { return w.blocks[b].y1 < v; }) -
      w.order);
}

}  // namespace

int32_t PageImageAnalyzer::LabelComponents(const uint8_t* mask, int32_t width, int32_t height,
                                           uint8_t* visited, IntRect* blocks, int32_t* count,
                                           uint8_t* solid) {
  *count = 0;
  if (mask == nullptr || visited == nullptr || width < 3 || height < 3) return 0;
  const size_t n = static_cast<size_t>(width) * height;
  std::unique_ptr<int32_t[]> stack(new (std::nothrow) int32_t[n]);
  if (!stack) return 8;
  for (int32_t y = 1; y < height - 1; ++y) {
    for (int32_t x = 1; x < width - 1; ++x) {
      const size_t seed = static_cast<size_t>(y) * width + x;
      if (!mask[seed] || visited[seed]) continue;
      IntRect r{x, y, x, y};
      int64_t k = 0;
      size_t top = 0;
      stack[top++] = static_cast<int32_t>(seed);
      visited[seed] = 1;
      while (top > 0) {
        const int32_t p = stack[--top];
        const int32_t px = p % width, py = p / width;
        ++k;
        r.x0 = std::min(r.x0, px), r.x1 = std::max(r.x1, px);
        r.y0 = std::min(r.y0, py), r.y1 = std::max(r.y1, py);
        const int32_t next[4] = {p - 1, p + 1, p - width, p + width};
        for (int32_t q : next) {
          const int32_t qx = q % width, qy = q / width;
          if (qx < 1 || qx >= width - 1 || qy < 1 || qy >= height - 1) continue;
          if (mask[q] && !visited[q]) {
            visited[q] = 1;
            stack[top++] = q;
          }
        }
      }
      const int32_t bw = r.x1 - r.x0 + 1, bh = r.y1 - r.y0 + 1;
      if (bh >= height / 2 && bw >= width - width / 8) continue;  // a page frame
      const int64_t area = static_cast<int64_t>(bw) * bh;
      const uint8_t isSolid = bh >= 11 && bw >= 41 && k > area - area / 8;
      const int32_t slot = *count < kBlockSlots ? (*count)++ : kBlockSlots;
      blocks[slot] = r;
      if (solid != nullptr) solid[slot] = isSolid;
    }
  }
  return 0;
}

bool PageImageAnalyzer::HasStackedLines(const IntRect* blocks, const int32_t* order,
                                        int32_t count, int32_t position,
                                        const uint8_t* removed) {
  const IntRect& q = blocks[order[position]];
  std::vector<int32_t> members;
  for (int32_t s = 0; s < count && members.size() < 99; ++s) {
    const int32_t i = order[s];
    const IntRect& b = blocks[i];
    if (b.y1 > q.y1) break;
    if (removed[i] || b.y0 < q.y0) continue;
    if (b.x0 < q.x0 || b.x1 > q.x1) continue;
    const int32_t h = b.y1 - b.y0;
    if (b.x1 - b.x0 > 25 && h >= 6 && h <= 19) members.push_back(i);
  }
  const int32_t qh = q.y1 - q.y0, qw = q.x1 - q.x0;
  for (size_t m = 0; m < members.size(); ++m) {
    const IntRect& r = blocks[members[m]];
    const int32_t rh = r.y1 - r.y0;
    IntRect chain = r;
    int32_t links = 0;
    for (size_t o = m + 1; o < members.size(); ++o) {
      const IntRect& p = blocks[members[o]];
      if (p.y0 >= chain.y1 + 20) break;
      if (p.y0 < chain.y1) continue;
      if (p.x0 > chain.x1 || p.x1 < chain.x0) continue;
      if (std::abs(rh - (p.y1 - p.y0)) >= rh / 2) continue;
      chain = RectUnion(chain, p);
      ++links;
      if (links >= 2 && (chain.y1 - chain.y0 > qh / 2 || chain.x1 - chain.x0 > qw / 2)) {
        return true;
      }
    }
  }
  return false;
}

void PageImageAnalyzer::RelabelPictureRegion(const IntRect& region, const uint8_t* mask,
                                             int32_t mw, int32_t mh, uint8_t* labels) {
  PageImageWork& w = *work_;
  std::vector<int32_t> collected;
  std::memset(labels, 0, static_cast<size_t>(mw) * mh);
  for (int32_t s = 0; s < w.blockCount; ++s) {
    const int32_t i = w.order[s];
    const IntRect& b = w.blocks[i];
    if (b.y1 > region.y1 + 15) break;
    if (w.removed[i] || b.y0 < region.y0 - 15 || !RectsIntersect(b, region)) continue;
    collected.push_back(i);
    for (int32_t y = std::max(b.y0, 0); y <= std::min(b.y1, mh - 1); ++y) {
      for (int32_t x = std::max(b.x0, 0); x <= std::min(b.x1, mw - 1); ++x) {
        labels[static_cast<size_t>(y) * mw + x] = 1;
      }
    }
  }
  if (region.x1 - region.x0 + 1 >= kMaxBlockSide) return;
  const int32_t rx0 = std::max(region.x0, 1), rx1 = std::min(region.x1, mw - 2);
  const int32_t ry0 = std::max(region.y0, 1), ry1 = std::min(region.y1, mh - 2);
  if (rx0 > rx1 || ry0 > ry1) return;
  auto at = [&](int32_t x, int32_t y) { return static_cast<size_t>(y) * mw + x; };
  std::vector<Span> runs;
  for (int32_t y = ry0; y <= ry1; ++y) {
    runs.clear();
    for (int32_t x = rx0; x <= rx1;) {
      if (!mask[at(x, y)] || labels[at(x, y)] == 1) {
        ++x;
        continue;
      }
      const int32_t s = x;
      while (x <= rx1 && mask[at(x, y)] && labels[at(x, y)] != 1) ++x;
      runs.push_back({s, x - 1});
    }
    for (size_t k = 0; k < runs.size(); ++k) {
      if (runs[k].b - runs[k].a > 3) continue;
      bool isolated = true;
      if (runs.size() > 1) {
        if (k > 0 && runs[k].a - runs[k - 1].b < 16) isolated = false;
        if (k + 1 < runs.size() && runs[k + 1].a - runs[k].b < 16) isolated = false;
      }
      if (isolated) {
        for (int32_t x = runs[k].a; x <= runs[k].b; ++x) labels[at(x, y)] = 2;
      }
    }
  }
  // A frame of label 1 keeps the fill inside the region.
  const int32_t fx0 = std::max(rx0 - 1, 0), fx1 = std::min(rx1 + 1, mw - 1);
  const int32_t fy0 = std::max(ry0 - 1, 0), fy1 = std::min(ry1 + 1, mh - 1);
  for (int32_t x = fx0; x <= fx1; ++x) labels[at(x, fy0)] = 1, labels[at(x, fy1)] = 1;
  for (int32_t y = fy0; y <= fy1; ++y) labels[at(fx0, y)] = 1, labels[at(fx1, y)] = 1;

  std::vector<uint8_t> seen(static_cast<size_t>(rx1 - rx0 + 1) * (ry1 - ry0 + 1), 0);
  const int32_t sw = rx1 - rx0 + 1;
  std::vector<int32_t> stack;
  for (int32_t y = ry0; y <= ry1; ++y) {
    for (int32_t x = rx0; x <= rx1; ++x) {
      const uint8_t label = labels[at(x, y)];
      if (!mask[at(x, y)] || label == 1 || seen[static_cast<size_t>(y - ry0) * sw + x - rx0]) {
        continue;
      }
      IntRect c{x, y, x, y};
      stack.clear();
      stack.push_back(y * mw + x);
      seen[static_cast<size_t>(y - ry0) * sw + x - rx0] = 1;
      while (!stack.empty()) {
        const int32_t p = stack.back();
        stack.pop_back();
        const int32_t px = p % mw, py = p / mw;
        c.x0 = std::min(c.x0, px), c.x1 = std::max(c.x1, px);
        c.y0 = std::min(c.y0, py), c.y1 = std::max(c.y1, py);
        const int32_t nx[4] = {px - 1, px + 1, px, px};
        const int32_t ny[4] = {py, py, py - 1, py + 1};
        for (int32_t d = 0; d < 4; ++d) {
          if (nx[d] < rx0 || nx[d] > rx1 || ny[d] < ry0 || ny[d] > ry1) continue;
          const size_t q = at(nx[d], ny[d]);
          uint8_t& v = seen[static_cast<size_t>(ny[d] - ry0) * sw + nx[d] - rx0];
          if (!mask[q] || labels[q] != label || v) continue;
          v = 1;
          stack.push_back(static_cast<int32_t>(q));
        }
      }
      if (c.x1 - c.x0 > 3) {
        for (int32_t i : collected) {
          const IntRect& b = w.blocks[i];
          if (b.y1 - b.y0 <= 3 || b.x1 - b.x0 <= 5 || !RectsIntersect(b, c)) continue;
          const int32_t leftSide = b.x0 - c.x0, rightSide = c.x1 - b.x1;
          if (leftSide <= 0 && rightSide <= 0) {
            c.x1 = c.x0 - 1;  // wholly covered
            break;
          }
          if (leftSide >= rightSide) c.x1 = b.x0 - 1;
          else c.x0 = b.x1 + 1;
        }
        if (c.x1 - c.x0 > 8) AppendBlock(w, c, 1);
      } else {
        for (int32_t top = c.y0; top <= c.y1; top += 16) {
          AppendBlock(w, IntRect{c.x0, std::min(top + 2, c.y1), c.x1, std::min(top + 16, c.y1)},
                      1);
        }
      }
    }
  }
}

void PageImageAnalyzer::TightenBlocks(IntRect* blocks, int32_t count, const uint8_t* grey,
                                      int32_t W, int32_t H, int32_t t) {
  auto rowInk = [&](int32_t y, int32_t x0, int32_t x1) {
    if (y < 0 || y >= H) return false;
    const uint8_t* row = grey + static_cast<size_t>(y) * W;
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, W - 1); ++x) {
      if (row[x] <= t) return true;
    }
    return false;
  };
  auto colInk = [&](int32_t x, int32_t y0, int32_t y1) {
    if (x < 0 || x >= W) return false;
    for (int32_t y = std::max(y0, 0); y <= std::min(y1, H - 1); ++y) {
      if (grey[static_cast<size_t>(y) * W + x] <= t) return true;
    }
    return false;
  };
  for (int32_t i = 0; i < count; ++i) {
    IntRect& b = blocks[i];
    if (b.y0 < H - 1 && (b.x1 < b.x0 || !rowInk(b.y0, b.x0, b.x1))) ++b.y0;
    if (b.y1 < H - 1 && rowInk(b.y1 + 1, b.x0, b.x1)) ++b.y1;
    const int32_t leftLimit = std::min(b.x0 + 7, W - 1);
    if (b.y1 < b.y0) {
      b.x0 = leftLimit;
    } else {
      while (b.x0 < leftLimit && !colInk(b.x0, b.y0, b.y1)) ++b.x0;
    }
    int32_t f = -1;
    for (int32_t x = std::min(b.x1 + 3, W - 1); x >= b.x1; --x) {
      if (b.y1 >= b.y0 && colInk(x, b.y0, b.y1)) {
        f = x;
        break;
      }
    }
    int32_t m = b.x1;
    if (b.y1 < b.y0) {
      m = std::max(b.x1 - 4, 0);
    } else {
      for (int32_t moved = 0; moved < 4 && m > 0 && !colInk(m, b.y0, b.y1); ++moved) --m;
    }
    b.x1 = (f >= 0 && b.x1 - m <= 3) ? f : m;
    if (b.x1 < b.x0) b.x1 = b.x0;
    if (b.y1 < b.y0) b.y1 = b.y0;
  }
}

void PageImageAnalyzer::MergeBlocks(const uint8_t* grey, int32_t W, int32_t H, uint8_t* mask,
                                    int32_t mw, int32_t mh, int32_t inverted, int32_t t,
                                    uint8_t* scratch) {
  PageImageWork& w = *work_;
  IntRect* B = w.blocks;
  for (int32_t i = 0; i < w.blockCount; ++i) w.removed[i] = 0;
  Rebuild(w);

  // 1. Containers: big blocks that hold stacked lines are picture regions.
  for (int32_t s = 0; s < w.blockCount; ++s) {
    const int32_t q = w.order[s];
    if (w.removed[q] || B[q].x1 - B[q].x0 <= 50 || B[q].y1 - B[q].y0 <= 50) continue;
    if (HasStackedLines(B, w.order, w.blockCount, s, w.removed)) {
      w.removed[q] = 1;
      AppendPicture(w, B[q]);
    }
  }
  // 2. Intersecting regions become one.
  for (int32_t i = 0; i < w.pictureCount; ++i) {
    if (w.pictureMerged[i]) continue;
    for (bool again = true; again;) {
      again = false;
      for (int32_t j = 0; j < w.pictureCount; ++j) {
        if (j == i || w.pictureMerged[j] || !RectsIntersect(w.pictures[i], w.pictures[j])) continue;
        w.pictures[i] = RectUnion(w.pictures[i], w.pictures[j]);
        w.pictureMerged[j] = 1;
        again = true;
        break;
      }
    }
  }
  // 3. Pieces inside the regions.
  if (inverted != 2 && scratch != nullptr) {
    const int32_t regions = w.pictureCount;
    for (int32_t i = 0; i < regions; ++i) {
      if (!w.pictureMerged[i]) RelabelPictureRegion(w.pictures[i], mask, mw, mh, scratch);
    }
  }
  // 4. To page pixels.
  w.pictureCount = 0;
  Rebuild(w);
  for (int32_t i = 0; i < w.blockCount; ++i) {
    B[i] = IntRect{4 * B[i].x0 - 4, 2 * B[i].y0 - 2, 4 * B[i].x1 - 4, 2 * B[i].y1 - 2};
  }
  // 5.
  if (inverted != 2) TightenBlocks(B, w.blockCount, grey, W, H, t);
  Rebuild(w);
  // 6.
  FirstCandidates(w);
  // 7. Edge shadows, and edge pieces that touch the text.
  for (int32_t i = 0; i < w.blockCount; ++i) {
    const IntRect& b = B[i];
    if (b.y1 - b.y0 > H / 4 && b.x1 - b.x0 < W / 8 && (b.x0 <= 9 || b.x1 > W - 10)) {
      w.removed[i] = 1;
      continue;
    }
    if (!(b.y0 < 6 || b.x0 < 6 || b.y1 >= H - 5 || b.x1 >= W - 5)) continue;
    for (int32_t s = w.firstCandidate[i]; s < w.blockCount; ++s) {
      const int32_t j = w.order[s];
      if (B[j].y0 >= b.y1 + 10) break;
      if (j == i || w.removed[j] || B[j].x1 - B[j].x0 < W / 8) continue;
      if (RectsIntersect(b, B[j])) {
        w.removed[i] = 1;
        break;
      }
    }
  }
  // 8. Words into lines.
  for (int32_t si = 0; si < w.blockCount; ++si) {
    const int32_t i = w.order[si];
    if (w.removed[i] || w.solid[i] || w.heights[i] >= 51) continue;
    for (bool again = true; again;) {
      again = false;
      for (int32_t s = w.firstCandidate[i]; s < w.blockCount; ++s) {
        const int32_t j = w.order[s];
        if (B[j].y0 >= B[i].y1 + 10) break;
        if (j == i || w.removed[j] || w.solid[j] || w.heights[j] >= 51) continue;
        if (!(B[j].y1 > B[i].y0) || !(B[j].y0 < B[i].y1)) continue;
        const int32_t wi = B[i].x1 - B[i].x0, wj = B[j].x1 - B[j].x0;
        const int32_t hi = w.heights[i], hj = w.heights[j];
        const bool iNarrower = wi < wj;
        int32_t ref = iNarrower ? hi : hj;
        if ((iNarrower ? wi : wj) < 31) ref = iNarrower ? hj : hi;
        const double tol = std::min(30.0, std::max(15.0, 1.5 * ref));
        const int32_t gap = std::max(B[j].x0 - B[i].x1, B[i].x0 - B[j].x1);
        if (!(gap > -tol && gap < tol)) continue;
        if (!((hj / 2 < hi || wi < 41) && (hi / 2 < hj || wj < 41))) continue;
        const IntRect U = RectUnion(B[i], B[j]);
        const int32_t quarter = (U.y1 - U.y0 + 1) / 4;
        bool refused = false;
        for (int32_t sk = std::min(w.firstCandidate[i], w.firstCandidate[j]); sk < w.blockCount;
             ++sk) {
          const int32_t k = w.order[sk];
          if (B[k].y1 > U.y1 + 50) break;
          if (k == i || k == j || w.removed[k] || !RectsIntersect(B[k], U)) continue;
          if (B[k].y1 - U.y1 > quarter || U.y0 - B[k].y0 > quarter || w.solid[k]) {
            refused = true;
            break;
          }
        }
        if (refused) continue;
        B[i] = U;
        w.firstCandidate[i] = std::min(w.firstCandidate[i], w.firstCandidate[j]);
        w.heights[i] = U.y1 - U.y0;
        w.removed[j] = 1;
        again = true;
        break;
      }
    }
  }
  Rebuild(w);
  // 9. Overlapping blocks become one.
  for (int32_t si = 0; si < w.blockCount; ++si) {
    const int32_t i = w.order[si];
    if (w.removed[i]) continue;
    for (bool again = true; again;) {
      again = false;
      for (int32_t s = FirstBottomAtOrBelow(w, B[i].y0); s < w.blockCount; ++s) {
        const int32_t j = w.order[s];
        if (B[j].y0 >= B[i].y1 + 30) break;
        if (j == i || w.removed[j] || B[i].y0 > B[j].y1 || !RectsIntersect(B[i], B[j])) continue;
        B[i] = RectUnion(B[i], B[j]);
        w.solid[i] = w.solid[i] | w.solid[j];
        w.removed[j] = 1;
        again = true;
        break;
      }
    }
  }
  // 10. Pictures and specks.
  for (int32_t i = 0; i < w.blockCount; ++i) {
    if (w.removed[i]) continue;
    const int32_t bw = B[i].x1 - B[i].x0, bh = B[i].y1 - B[i].y0;
    if (bh > 40) AppendPicture(w, B[i]);
    if ((bh < 5 && bw <= 49) || (bh < 50 && bw <= 2)) w.removed[i] = 1;
  }
  Rebuild(w);
  // 11. Lines into paragraphs.
  std::vector<int32_t> absorbed;
  for (int32_t si = 0; si < w.blockCount; ++si) {
    const int32_t i = w.order[si];
    if (w.removed[i] || w.solid[i] || w.heights[i] < 5) continue;
    int32_t h = w.heights[i];
    const int32_t firstLineHeight = w.heights[i];
    const int32_t bottomBefore = B[i].y1;
    int32_t joins = 0, firstHeight = 0, firstTop = 0;
    bool consistent = true, split = false;
    for (bool again = true; again && !split;) {
      again = false;
      for (int32_t s = si + 1; s < w.blockCount; ++s) {
        const int32_t j = w.order[s];
        if (B[j].y1 > B[i].y1 + 40 + 51) break;
        if (w.removed[j] || w.solid[j] || w.heights[j] >= 51) continue;
        const int32_t hj = w.heights[j];
        const int32_t drop = B[j].y0 - B[i].y1;
        if (drop < 0 || drop >= std::min(4 * h, 40)) continue;
        int32_t type = 0;
        if (B[j].x0 <= B[i].x1 && B[j].x1 >= B[i].x0) type = 1;
        else if (B[i].x0 - B[j].x1 >= 0 && B[i].x0 - B[j].x1 < std::min(2 * h, 40)) type = 2;
        if (type == 0) continue;
        const int32_t m = std::max(h, hj);
        bool ok = 2 * drop < 3 * m && std::abs(h - hj) < (341 * m + 512) / 1024;
        IntRect U = RectUnion(B[i], B[j]);
        absorbed.clear();
        if (ok) {
          const int64_t au = Area(U);
          for (int32_t k = 0; k < w.blockCount && ok; ++k) {
            if (k == i || k == j || w.removed[k]) continue;
            const int64_t ov = OverlapArea(B[k], U), ak = Area(B[k]);
            if (ov * 10 < au && ov * 10 < ak) continue;
            if (std::abs(h - w.heights[k]) > 4 || w.solid[k]) {
              ok = false;
            } else if (ov * 10 >= au * 8 || ov * 10 >= ak * 8) {
              absorbed.push_back(k);
              w.removed[k] = 1;
            }
          }
          for (int32_t k = 0; k < w.blockCount && ok; ++k) {
            if (k != i && k != j && !w.removed[k] && RectsIntersect(B[k], U)) ok = false;
          }
        }
        if (!ok) {
          for (int32_t k : absorbed) w.removed[k] = 0;
          if (type == 2) continue;
          break;
        }
        ++joins;
        if (joins == 1) {
          firstHeight = hj;
          firstTop = B[j].y0;
        } else if (joins <= 4 && std::abs(hj - firstHeight) > 1) {
          consistent = false;
        }
        if (joins == 5 && consistent &&
            std::abs(firstHeight - firstLineHeight) > std::max(1, (51 * firstHeight) / 512)) {
          // A heading over a run of even lines stays a block of its own.
          B[j] = IntRect{U.x0, firstTop, U.x1, U.y1};
          B[i] = IntRect{U.x0, B[i].y0, U.x1, std::min(bottomBefore + 1, firstTop)};
          if (B[i].y1 < B[i].y0) B[i].y1 = B[i].y0;
          split = true;
          break;
        }
        B[i] = U;
        w.removed[j] = 1;
        h = hj;
        again = true;
        break;
      }
    }
  }
  // 12. Reading order: rows of side-by-side blocks, each row by left edge.
  int32_t n = 0;
  for (int32_t i = 0; i < w.blockCount; ++i) {
    if (w.removed[i]) continue;
    B[n] = B[i];
    w.solid[n] = w.solid[i];
    ++n;
  }
  w.blockCount = n;
  auto byLeft = [&](int32_t first, int32_t last) {
    std::stable_sort(B + first, B + last + 1,
                     [](const IntRect& a, const IntRect& b) { return a.x0 < b.x0; });
  };
  int32_t rowFirst = -1, rowLast = -1, last = -1;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t bw = B[i].x1 - B[i].x0, bh = B[i].y1 - B[i].y0;
    if (bw < 2 || bh < 2 || (bw < 11 && bh / bw > 4)) continue;
    bool joins = false;
    if (last >= 0) {
      const IntRect& L = B[last];
      const int32_t lh = L.y1 - L.y0;
      const double c = (B[i].y0 + B[i].y1) / 2.0, lc = (L.y0 + L.y1) / 2.0;
      joins = B[i].y0 <= L.y1 && L.y0 <= B[i].y1 && bh >= 0.6 * lh && bh <= 1.5 * lh &&
              c >= L.y0 - lh / 3.0 && c <= L.y1 + lh / 3.0 && lc >= B[i].y0 - bh / 3.0 &&
              lc <= B[i].y1 + bh / 3.0;
    }
    if (joins) {
      rowLast = i;
    } else {
      if (rowFirst >= 0) byLeft(rowFirst, rowLast);
      rowFirst = rowLast = i;
    }
    last = i;
  }
  if (rowFirst >= 0) byLeft(rowFirst, rowLast);
}

int32_t PageImageAnalyzer::FindBlocks(const uint8_t* grey, int32_t W, int32_t H, uint8_t* mask,
                                      int32_t mw, int32_t mh, int32_t inverted, int32_t t,
                                      uint8_t* scratch, const IntRect** blocks, int32_t* count,
                                      const IntRect** pictures, int32_t* pictureCount) {
  if (blocks != nullptr) *blocks = nullptr;
  if (count != nullptr) *count = 0;
  if (pictures != nullptr) *pictures = nullptr;
  if (pictureCount != nullptr) *pictureCount = 0;
  if (grey == nullptr || mask == nullptr || scratch == nullptr || mw < 3 || mh < 3 ||
      !EnsureWork()) {
    return 5;
  }
  PageImageWork& w = *work_;
  w.blockCount = 0;
  w.pictureCount = 0;
  std::memset(w.solid, 0, sizeof w.solid);
  // Close one-pixel gaps between the sampled columns of each row.
  std::vector<uint8_t> row(static_cast<size_t>(mw));
  for (int32_t y = 0; y < mh; ++y) {
    uint8_t* r = mask + static_cast<size_t>(y) * mw;
    for (int32_t x = 0; x < mw; ++x) {
      const bool inGap = (x % 2 == 0) ? r[x] == 0
                                      : (x + 1 < mw && r[x - 1] == 0 && r[x + 1] == 0);
      row[x] = inGap ? r[x] : 0xFF;
    }
    std::memcpy(r, row.data(), row.size());
  }
  std::memset(mask, 0, static_cast<size_t>(mw));
  std::memset(mask + static_cast<size_t>(mh - 1) * mw, 0, static_cast<size_t>(mw));
  for (int32_t y = 0; y < mh; ++y) {
    mask[static_cast<size_t>(y) * mw] = 0;
    mask[static_cast<size_t>(y) * mw + mw - 1] = 0;
  }
  std::memset(scratch, 0, static_cast<size_t>(mw) * mh);
  int32_t n = 0;
  if (LabelComponents(mask, mw, mh, scratch, w.blocks, &n, w.solid) != 0) return 8;
  w.blockCount = n;
  MergeBlocks(grey, W, H, mask, mw, mh, inverted, t, scratch);
  for (int32_t i = 0; i < w.blockCount; ++i) {
    IntRect& b = w.blocks[i];
    b.x0 = std::max(b.x0 - 1, 0), b.y0 = std::max(b.y0 - 1, 0);
    b.x1 = std::min(b.x1 + 1, W - 1), b.y1 = std::min(b.y1 + 1, H - 1);
  }
  if (blocks != nullptr) *blocks = w.blocks;
  if (count != nullptr) *count = w.blockCount;
  if (pictures != nullptr) *pictures = w.pictures;
  if (pictureCount != nullptr) *pictureCount = w.pictureCount;
  return 0;
}

namespace {

// Longest light run over n pixels at stride step; the first three dark
// pixels from the start count as light.
void LongestLightRun(const uint8_t* p, int32_t n, size_t step, int32_t* start, int32_t* length) {
  int32_t bestS = 0, bestL = 0, s = 0, forgiven = 0;
  for (int32_t i = 0; i < n; ++i) {
    bool light = p[static_cast<size_t>(i) * step] >= 245;
    if (!light && forgiven < 3) {
      ++forgiven;
      light = true;
    }
    if (!light) {
      s = i + 1;
      continue;
    }
    if (i + 1 - s > bestL) bestL = i + 1 - s, bestS = s;
  }
  *start = bestS;
  *length = bestL;
}

}  // namespace

int32_t PageImageAnalyzer::FindColumns(const uint8_t* grey, int32_t W, int32_t H,
                                       const IntRect* blocks, int32_t count, IntRect** areas,
                                       int32_t* areaCount) {
  if (areas == nullptr || areaCount == nullptr) return 5;
  *areas = nullptr;
  *areaCount = 0;
  if (grey == nullptr || (blocks == nullptr && count > 0) || W < 2 || H < 2) return 5;
  const int32_t O = std::max(3, static_cast<int32_t>(0.015 * W));
  const int32_t P = static_cast<int32_t>(0.5 * H);
  const int32_t e = std::max(3, static_cast<int32_t>(0.01 * H));
  const int32_t blankLimit = static_cast<int32_t>(0.8 * W);
  const int32_t rows = H - 1;  // rows 0..H-2
  auto columnRun = [&](int32_t c, int32_t* s, int32_t* L) {
    LongestLightRun(grey + c, rows, static_cast<size_t>(W), s, L);
  };
  std::vector<int8_t> blankCache(static_cast<size_t>(H), -1);
  auto blank = [&](int32_t y) {
    if (y < 0 || y >= H) return false;
    int8_t& v = blankCache[y];
    if (v < 0) {
      int32_t s, L;
      LongestLightRun(grey + static_cast<size_t>(y) * W, W - 1, 1, &s, &L);
      v = L > blankLimit;
    }
    return v == 1;
  };
  const int32_t step = std::max(1, static_cast<int32_t>(0.025 * W));
  int32_t sampled = 0, light = 0;
  for (int32_t c = static_cast<int32_t>(0.35 * W); c < static_cast<int32_t>(0.65 * W); c += step) {
    int32_t s, L;
    columnRun(c, &s, &L);
    ++sampled;
    light += L > P;
  }
  if (sampled == 0 || 10 * light >= 3 * sampled) return 1;

  int32_t first = -1, last = -1, prev = -2;
  int32_t topCand = -1, bottomCand = -1;
  const int32_t g0 = static_cast<int32_t>(0.45 * W), g1 = static_cast<int32_t>(0.55 * W);
  if (g1 < g0) return 1;
  for (int32_t c = g0; c <= g1; ++c) {
    int32_t s, L;
    columnRun(c, &s, &L);
    if (L <= P) continue;
    if (c != prev + 1) first = c;
    if (c - first > O) break;
    last = c;
    prev = c;
    if (s != 0) {
      // The last stretch of blank rows below the run's start.
      int32_t stretch = 0, bestStart = -1, bestLen = 0;
      for (int32_t y = s; y < std::min(s + 2 * e, s + L); ++y) {
        if (blank(y)) {
          ++stretch;
          if (stretch == 1) bestStart = y;
          bestLen = stretch;
        } else {
          stretch = 0;
        }
      }
      if (bestLen > e) {
        const int32_t mid = bestStart + bestLen / 2;
        if (topCand < 0 || mid < topCand) topCand = mid;
      }
    }
    if (s + L < H - 1) {
      int32_t y = s + L - 1;
      const int32_t stop = std::max(s + L - 2 * e, s);
      while (y >= stop && blank(y)) --y;
      const int32_t stretch = s + L - 1 - y;
      if (stretch > e) {
        const int32_t mid = y + 1 + stretch / 2;
        if (mid > bottomCand) bottomCand = mid;
      }
    }
  }
  if (first < 0 || last - first + 1 <= O) return 1;
  const int32_t g = (first + last) / 2;

  int32_t top = -1, bottom = -1;
  int32_t C = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (blocks[i].y1 < H / 2 && blocks[i].x0 < g && g < blocks[i].x1) C = std::max(C, blocks[i].y1 + 1);
  }
  if (C >= 0) {
    int32_t D = C;
    const int32_t limit = std::min(C + static_cast<int32_t>(0.2 * H), H - 1);
    while (D < limit && blank(D)) ++D;
    top = D - C >= e ? (C + D) / 2 : topCand;
  }
  int32_t D2 = -1;
  for (int32_t i = 0; i < count; ++i) {
    if (blocks[i].y0 > H / 2 && blocks[i].x0 < g && g < blocks[i].x1) {
      D2 = D2 < 0 ? blocks[i].y0 - 1 : std::min(D2, blocks[i].y0 - 1);
    }
  }
  if (D2 >= 0) {
    int32_t E = D2;
    const int32_t limit = std::max(D2 - static_cast<int32_t>(0.2 * H), 0);
    while (E > limit && blank(E)) --E;
    bottom = D2 - E >= e ? (D2 + E) / 2 : bottomCand;
  }
  const int32_t tb = top >= 0 ? top : 0;
  const int32_t bb = bottom >= 0 ? bottom : H - 1;
  auto* out = static_cast<IntRect*>(std::malloc(4 * sizeof(IntRect)));
  if (out == nullptr) return 1;
  int32_t k = 0;
  if (top >= 0) out[k++] = IntRect{0, 0, W - 1, top};
  out[k++] = IntRect{0, tb, g + 1, bb};
  out[k++] = IntRect{g, tb, W - 1, bb};
  if (bottom >= 0 && bb < H - 1) out[k++] = IntRect{0, bb + 1, W - 1, H - 1};
  *areas = out;
  *areaCount = k;
  return 0;
}
