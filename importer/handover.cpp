// Hand-over of one drawing's views to the host: for every view the import
// front end activates, a host view named "View" with one geometry list that
// receives the view's segments (first) and polylines (after them); the view
// is attached to the drawing's sheet once it is filled.
//
// Writes the object's view and geometry-list fields (each replaced per view).
// Invariant: the geometry list is attached to its view before it is filled;
// the view is attached to the sheet after it is filled.
#include <vector>

#include "comref.h"
#include "qdbind.h"
#include "vortagraph.h"

namespace vortagraph {

HRESULT VortagraphImpl::hand_over_views() {
  _qdimport_view handle{};
  bool more = qd::first_view(&handle);
  while (more) {
    if (HRESULT hr = hand_over_view(handle, sheet_); FAILED(hr)) return hr;
    more = qd::next_view(&handle);
  }
  return S_OK;
}

HRESULT VortagraphImpl::hand_over_view(const _qdimport_view& handle, ILM_Sheet* sheet) {
  if (!progress_) return E_POINTER;
  HRESULT hr = S_OK;
  {
    Ref<ILM_Document> document;
    if (FAILED(hr = progress_->GetCurrentDocument(document.out()))) return hr;
    if (!document) return E_POINTER;
    ILM_View* view = nullptr;
    hr = document->CreateView(&view);
    replace(view_, view);
    if (FAILED(hr)) return hr;
    if (!view_) return E_POINTER;
  }
  {
    Bstr name(u"View");
    if (!name.ok()) return E_OUTOFMEMORY;
    if (FAILED(hr = view_->SetName(name.get()))) return hr;
  }
  if (!document_) return E_POINTER;
  ILM_GeometryList* list = nullptr;
  hr = document_->CreateGeometryList(&list);
  replace(geometry_list_, list);
  if (FAILED(hr)) return hr;
  if (!geometry_list_) return E_POINTER;
  {
    Ref<IUnknown> unknown;
    (void)geometry_list_->QueryInterface(IID_IUnknown, unknown.out_void());
    if (!unknown) return E_POINTER;
    Ref<ILM_GeometryCollection> geometry;
    if (FAILED(hr = view_->GetGeometryCollection(geometry.out()))) return hr;
    if (!geometry) return E_POINTER;
    if (FAILED(hr = add_unknown(geometry.get(), unknown.get()))) return hr;
  }

  segmentinfo segment{};
  for (bool more = qd::first_segment(&handle, &segment); more; more = qd::next_segment(&handle, &segment))
    if (FAILED(hr = hand_over_segment(segment, geometry_list_))) return hr;
  polylineinfo polyline{};
  for (bool more = qd::first_polyline(&handle, &polyline); more; more = qd::next_polyline(&handle, &polyline))
    if (FAILED(hr = hand_over_polyline(polyline, geometry_list_))) return hr;

  Ref<IUnknown> view_unknown;
  (void)view_->QueryInterface(IID_IUnknown, view_unknown.out_void());
  if (!sheet) return E_POINTER;
  Ref<ILM_ViewCollection> views;
  if (FAILED(hr = sheet->GetViewCollection(views.out()))) return hr;
  if (!views) return E_POINTER;
  return add_unknown(views.get(), view_unknown.get());
}

HRESULT VortagraphImpl::hand_over_segment(const segmentinfo& s, ILM_GeometryList* list) {
  if (!list) return E_POINTER;
  return list->AddSegment(colour_of(s.r), colour_of(s.g), colour_of(s.b), 0, line_type_of(s.stipple),
                          static_cast<float>(s.x1), static_cast<float>(s.y1), static_cast<float>(s.x2),
                          static_cast<float>(s.y2));
}

HRESULT VortagraphImpl::hand_over_polyline(const polylineinfo& p, ILM_GeometryList* list) {
  if (!list) return E_POINTER;
  const int32_t n = p.numberpoints > 0 ? p.numberpoints : 0;
  if (n > 0 && !p.points) return E_POINTER;
  // One buffer serves every polyline of the import: it only grows.
  const size_t size = 3 * static_cast<size_t>(n);
  if (polyline_points_.size() < size) polyline_points_.resize(size);
  double* points = polyline_points_.data();
  for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
    points[3 * i] = p.points[2 * i];
    points[3 * i + 1] = p.points[2 * i + 1];
    points[3 * i + 2] = 0.0;
  }
  return list->AddPolyline(colour_of(p.r), colour_of(p.g), colour_of(p.b), 0, line_type_of(p.stipple), points, n);
}

}  // namespace vortagraph
