#!/usr/bin/env python3
"""Writes the main window's pictures (toolbar buttons, the previous/next arrows, the about
picture and the notice badge) under src/main_window/images/ui/, the timeline window's toolbar
buttons under src/timeline/res/timeline/, the project window's (its
tabs, tool buttons and list marks) under src/project/images/ui/project/, the scene tree's (node
icons, camera marks and branch lines) under src/widgets/images/ui/, and the windows' icon
as src/main_window/res/icon_128.png, and the realtime view's status marks under
src/realtime/res/. Every picture is drawn here from simple shapes (signed distances, so edges
are smooth without supersampling) and written as an RGBA PNG with zlib; run it again after changing a shape."""
import math
import os
import struct
import sys
import zlib

GREY = (110, 110, 110)
BLUE = (52, 143, 248)
PALE = (200, 200, 200)
DARK = (40, 40, 40)
WHITE = (255, 255, 255)


# ---------------------------------------------------------------- shapes (signed distances)

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w / 2


def box(x0, y0, x1, y1, radius=0.0):
    cx, cy, hx, hy = (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - radius, (y1 - y0) / 2 - radius

    def d(x, y):
        qx, qy = abs(x - cx) - hx, abs(y - cy) - hy
        return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - radius
    return d


def line(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    length2 = dx * dx + dy * dy or 1e-9

    def d(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / length2))
        return math.hypot(x - x0 - t * dx, y - y0 - t * dy) - w / 2
    return d


def polyline(points, w):
    return union(*[line(*points[i], *points[i + 1], w) for i in range(len(points) - 1)])


def convex(points):
    """A convex polygon, points in either turning direction."""
    n = len(points)
    area = sum(points[i][0] * points[(i + 1) % n][1] - points[(i + 1) % n][0] * points[i][1] for i in range(n))
    sign = 1 if area > 0 else -1
    edges = []
    for i in range(n):
        (ax, ay), (bx, by) = points[i], points[(i + 1) % n]
        length = math.hypot(bx - ax, by - ay)
        edges.append((ax, ay, (by - ay) / length * sign, -(bx - ax) / length * sign))

    def d(x, y):
        return max((x - ax) * nx + (y - ay) * ny for ax, ay, nx, ny in edges)
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def cut(shape, hole):
    return lambda x, y: max(shape(x, y), -hole(x, y))


def arc(cx, cy, r, w, start, end):
    """A ring segment from angle start to end (degrees, counter-clockwise, y down)."""
    a0, a1 = math.radians(start), math.radians(end)

    def d(x, y):
        angle = math.atan2(-(y - cy), x - cx) % (2 * math.pi)
        lo, hi = a0 % (2 * math.pi), a1 % (2 * math.pi)
        inside = lo <= angle <= hi if lo <= hi else (angle >= lo or angle <= hi)
        if inside:
            return abs(math.hypot(x - cx, y - cy) - r) - w / 2
        ends = [(cx + r * math.cos(a), cy - r * math.sin(a)) for a in (a0, a1)]
        return min(math.hypot(x - ex, y - ey) for ex, ey in ends) - w / 2
    return d


# ---------------------------------------------------------------- canvas and PNG

class Canvas:
    def __init__(self, width, height):
        self.width, self.height = width, height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, shape, colour, alpha=1.0):
        for y in range(self.height):
            for x in range(self.width):
                coverage = max(0.0, min(1.0, 0.5 - shape(x + 0.5, y + 0.5))) * alpha
                if coverage <= 0.0:
                    continue
                c = colour(x, y) if callable(colour) else colour
                r, g, b = (v / 255.0 for v in c)
                p = self.pixels[y * self.width + x]
                # "over" with premultiplied colour
                p[0] = r * coverage + p[0] * (1 - coverage)
                p[1] = g * coverage + p[1] * (1 - coverage)
                p[2] = b * coverage + p[2] * (1 - coverage)
                p[3] = coverage + p[3] * (1 - coverage)

    def png(self):
        rows = bytearray()
        for y in range(self.height):
            rows.append(0)
            for x in range(self.width):
                r, g, b, a = self.pixels[y * self.width + x]
                if a > 0:
                    r, g, b = r / a, g / a, b / a
                rows += bytes(int(round(max(0.0, min(1.0, v)) * 255)) for v in (r, g, b, a))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 6, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) +
                chunk(b"IEND", b""))


def write(root, name, width, height, shapes):
    """shapes: list of (shape, colour[, alpha])."""
    canvas = Canvas(width, height)
    for item in shapes:
        canvas.fill(*item)
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(canvas.png())


# ---------------------------------------------------------------- the main toolbar (48 x 48)

def main_toolbar_shapes():
    return {
        "myvistrel": [union(circle(18, 27, 9), circle(29, 22, 11), circle(37, 30, 7), box(10, 28, 40, 37, 4))],
        "import": [union(box(21, 6, 27, 24), convex([(13, 22), (35, 22), (24, 33)]),
                         polyline([(8, 30), (8, 41), (40, 41), (40, 30)], 4))],
        "library": [union(box(8, 10, 15, 40, 1), box(18, 14, 25, 40, 1), convex([(28, 16), (34, 14), (41, 39), (35, 41)]))],
        "project": [cut(box(10, 6, 38, 42, 3), union(line(16, 16, 32, 16, 3), line(16, 24, 32, 24, 3), line(16, 32, 27, 32, 3)))],
        "timeline": [cut(box(6, 12, 42, 36, 3), union(convex([(19, 17), (19, 31), (31, 24)]),
                                                     *[box(9 + 7 * i, 14, 12 + 7 * i, 16) for i in range(5)],
                                                     *[box(9 + 7 * i, 32, 12 + 7 * i, 34) for i in range(5)]))],
        "render": [cut(circle(24, 24, 16), circle(18, 18, 5))],
        "screenshot": [cut(union(box(6, 15, 42, 38, 4), box(17, 10, 31, 17, 2)), ring(24, 26, 7, 3))],
    }


def options_toolbar_shapes():
    """Stems of the options toolbar, drawn on 24 x 24."""
    return {
        "pause_icon": union(box(6, 5, 10, 19, 1), box(14, 5, 18, 19, 1)),
        "camera_lock_icon": union(box(5, 11, 19, 20, 2), arc(12, 11, 4.5, 2.2, 0, 180),
                                  line(7.5, 11, 7.5, 9, 2.2), line(16.5, 11, 16.5, 9, 2.2)),
        "tumble_icon": union(arc(12, 12, 7, 2.2, 60, 340), convex([(17.5, 1.5), (20.5, 8.5), (13, 8)])),
        "pan_icon": union(line(12, 4, 12, 20, 2), line(4, 12, 20, 12, 2), convex([(12, 2), (15, 6), (9, 6)]),
                          convex([(12, 22), (15, 18), (9, 18)]), convex([(2, 12), (6, 9), (6, 15)]),
                          convex([(22, 12), (18, 9), (18, 15)])),
        "dolly_icon": union(line(12, 6, 12, 18, 2), convex([(12, 2), (17, 8), (7, 8)]), convex([(12, 22), (17, 16), (7, 16)])),
        "material_template_icon": union(ring(12, 12, 8, 2), circle(12, 12, 4)),
        "edit_hdri_icon": union(circle(12, 12, 4.5), *[line(12 + 6.5 * math.cos(a), 12 + 6.5 * math.sin(a),
                                                           12 + 9.5 * math.cos(a), 12 + 9.5 * math.sin(a), 2)
                                                      for a in (i * math.pi / 4 for i in range(8))]),
        "nurbs_icon": union(polyline([(3, 19), (7, 9), (12, 6), (17, 9), (21, 19)], 2), circle(3, 19, 2),
                            circle(12, 6, 2), circle(21, 19, 2)),
        "performance_mode_icon": union(convex([(14, 2), (6, 13), (12, 13)]), convex([(12, 11), (18, 11), (10, 22)])),
        "vr_wizard_icon": union(ring(12, 15, 8, 2), box(10, 3, 14, 13, 1), convex([(18, 20), (22, 15), (23, 21)])),
        "back_to_cad_icon": union(arc(13, 13, 6, 2.2, 270, 90), line(6, 7, 13, 7, 2.2),
                                  convex([(3, 7), (8, 3), (8, 11)]), line(13, 19, 8, 19, 2.2)),
    }


def letter_shapes():
    """The linked applications' pictures: their initial in a rounded square."""
    return {
        "zbrush_icon": polyline([(7, 7), (17, 7), (7, 17), (17, 17)], 2.2),
        "ironcad_icon": union(line(12, 6, 12, 18, 2.4), line(8, 6, 16, 6, 2), line(8, 18, 16, 18, 2)),
        "solidedge_icon": polyline([(17, 7), (8, 7), (8, 12), (16, 12), (16, 17), (7, 17)], 2.2),
    }


def draw_all(root):
    for stem, (shape,) in main_toolbar_shapes().items():
        write(root, f"ui/toolbar/{stem}_inactive.png", 48, 48, [(shape, GREY)])
        write(root, f"ui/toolbar/{stem}_active.png", 48, 48, [(shape, BLUE)])
        write(root, f"ui/toolbar/{stem}_disabled.png", 48, 48, [(shape, PALE)])
    write(root, "ui/toolbar/menu_indicator.png", 7, 4, [(convex([(0, 0), (7, 0), (3.5, 4)]), DARK)])

    for stem, shape in options_toolbar_shapes().items():
        write(root, f"ui/toolbar/{stem}_inactive.png", 24, 24, [(shape, GREY)])
        write(root, f"ui/toolbar/{stem}_hover.png", 24, 24, [(shape, DARK)])
        write(root, f"ui/toolbar/{stem}_active.png", 24, 24, [(shape, BLUE)])
    for stem, shape in letter_shapes().items():
        frame = box(1, 1, 23, 23, 4)
        for state, colour in (("inactive", GREY), ("hover", DARK), ("active", BLUE)):
            write(root, f"ui/toolbar/link_applications/{stem}_{state}.png", 24, 24,
                  [(cut(frame, union(shape, box(-1, -1, 0, 0))), colour)])

    # The previous/next widget: arrows 10 x 20, centre pictures 24 x 24.
    previous, following = convex([(8, 3), (8, 17), (2, 10)]), convex([(2, 3), (2, 17), (8, 10)])
    write(root, "ui/toolbar/previous_arrow_inactive.png", 10, 20, [(previous, GREY)])
    write(root, "ui/toolbar/previous_arrow_hover.png", 10, 20, [(previous, BLUE)])
    write(root, "ui/toolbar/next_icon_inactive.png", 10, 20, [(following, GREY)])
    write(root, "ui/toolbar/next_icon_hover.png", 10, 20, [(following, BLUE)])
    write(root, "ui/toolbar/sceneset_icon_inactive.png", 24, 24,
          [(box(8, 3, 21, 16, 2), PALE), (box(5, 6, 18, 19, 2), GREY), (box(2, 9, 15, 22, 2), DARK)])
    write(root, "ui/toolbar/next_camera_icon_inactive.png", 24, 24,
          [(cut(union(box(2, 8, 16, 19, 2), convex([(15, 13.5), (22, 8), (22, 19)])), circle(9, 13.5, 2.5)), GREY)])

    write(root, "ui/notice_icon.png", 32, 32, [(cut(circle(16, 16, 14), union(box(14, 13, 18, 25, 1), circle(16, 8.5, 2.2))), GREY)])
    draw_about(root)


# ---------------------------------------------------------------- the project window (24 x 24)

def closed_polyline(points, w):
    return polyline(points + points[:1], w)


def camera_shape():
    body = cut(box(2, 7, 22, 20, 2), box(4, 9, 20, 18, 1))
    return union(body, box(8, 4, 16, 8, 1), ring(12, 13.5, 3.5, 2))


def stacked_sets(front, back):
    """A scene set: a filled frame in front of an outlined one."""
    return [(cut(box(7, 3, 21, 17, 2), box(9, 5, 19, 15, 1)), back), (box(3, 7, 17, 21, 2), front)]


def project_tab_shapes():
    """The project window's tabs: scene, environment, camera and settings."""
    hexagon = [(12, 3), (20, 7.5), (20, 16.5), (12, 21), (4, 16.5), (4, 7.5)]
    teeth = [line(12 + 6 * math.cos(a), 12 + 6 * math.sin(a), 12 + 9.5 * math.cos(a), 12 + 9.5 * math.sin(a), 3.6)
             for a in (i * math.pi / 4 + math.pi / 8 for i in range(8))]
    return {
        "project_scene_icon": union(closed_polyline(hexagon, 2), polyline([(4, 7.5), (12, 12), (20, 7.5)], 2),
                                    line(12, 12, 12, 21, 2)),
        "project_environment_icon": union(polyline([(2, 20), (9, 10), (14, 16), (17, 13), (22, 20)], 2),
                                          line(2, 20, 22, 20, 2), circle(17, 6, 2.5)),
        "project_settings_icon": cut(union(circle(12, 12, 7), *teeth), circle(12, 12, 3)),
        # A shaded ball with a highlight.
        "project_material_icon": union(cut(circle(12, 12, 9), circle(9, 9, 3)), ring(12, 12, 9, 2)),
    }


def project_button_shapes():
    """Tool buttons with an inactive and a hover picture."""
    return {
        "add_dropdown_icon": union(line(8, 4, 8, 14, 2), line(3, 9, 13, 9, 2), convex([(14, 15), (22, 15), (18, 20)])),
        "save_icon": union(closed_polyline([(3, 3), (17, 3), (21, 7), (21, 21), (3, 21)], 2),
                           polyline([(8, 3), (8, 9), (15, 9), (15, 3)], 2), polyline([(7, 21), (7, 14), (17, 14), (17, 21)], 2)),
        "move_up_icon": union(line(12, 21, 12, 8, 2.5), convex([(5, 11), (12, 3), (19, 11)])),
        "move_down_icon": union(line(12, 3, 12, 16, 2.5), convex([(5, 13), (12, 21), (19, 13)])),
        "select_icon": union(convex([(5, 3), (5, 19), (17, 13)]), line(10, 14, 14, 21, 2.5)),
        # Three layers stacked: the top one filled, the two below outlined.
        "render_layers_icon": union(convex([(12, 3), (21, 8), (12, 13), (3, 8)]),
                                    polyline([(3, 12), (12, 17), (21, 12)], 2),
                                    polyline([(3, 16), (12, 21), (21, 16)], 2)),
    }


def project_single_shapes():
    """Pictures of one state, drawn grey."""
    corners = [polyline([(2, 7), (2, 3), (6, 3)], 2), polyline([(18, 3), (22, 3), (22, 7)], 2),
               polyline([(22, 17), (22, 21), (18, 21)], 2), polyline([(6, 21), (2, 21), (2, 17)], 2)]
    return {
        "look_at_icon_inactive": union(arc(12, 20.5, 12, 2, 45, 135), arc(12, 3.5, 12, 2, 225, 315), circle(12, 12, 3)),
        "match_perspective_icon_inactive": union(closed_polyline([(3, 20), (21, 20), (15, 6), (9, 6)], 2),
                                                 line(12, 6, 12, 20, 2), line(5.5, 14, 18.5, 14, 2)),
        "models": union(ring(8, 15, 5, 2), cut(box(11, 3, 21, 13, 1), box(13, 5, 19, 11))),
        "camera_icon_inactive": camera_shape(),
        # The map pages' placement button: the move gizmo over a texture square, and a pin.
        "mapping_tool": union(cut(box(2, 6, 16, 20, 1), box(4, 8, 14, 18)), line(9, 13, 21, 13, 2),
                              convex([(18, 9.5), (23, 13), (18, 16.5)]), line(9, 13, 9, 3, 2),
                              convex([(5.5, 5), (9, 0.5), (12.5, 5)])),
        "position_tool": union(ring(12, 9, 6, 2.5), convex([(6.5, 12), (17.5, 12), (12, 22)])),
    }


def viewset_shape():
    corners = [polyline([(2, 7), (2, 3), (6, 3)], 2), polyline([(18, 3), (22, 3), (22, 7)], 2),
               polyline([(22, 17), (22, 21), (18, 21)], 2), polyline([(6, 21), (2, 21), (2, 17)], 2)]
    return union(*corners, box(6, 9, 15, 16, 1.5), convex([(14, 12.5), (19, 9), (19, 16)]))


def linked_mark():
    """Two chain links in the lower right corner of a 24 x 24 node icon."""
    return union(ring(15.5, 19, 3, 1.6), ring(20, 19, 3, 1.6))


def scene_tree_shapes():
    """The scene tree's node icons (drawn 24 x 24, shown 12 x 12): name -> (shape, colour)."""
    arrow = union(line(3, 12, 17, 12, 2.5), convex([(15, 7), (22, 12), (15, 17)]))
    turn = union(arc(12, 12, 8, 2.5, 30, 330), convex([(17, 2), (22, 9), (14, 9)]))
    turntable = union(ring(12, 15, 9, 2), box(8, 4, 16, 12, 1.5))
    shapes = {
        "group": (union(cut(box(2, 5, 22, 20, 2), box(4, 9, 20, 18, 1)), box(2, 3, 10, 7, 1)), GREY),
        "geometry": (convex([(12, 2), (21, 7), (21, 17), (12, 22), (3, 17), (3, 7)]), GREY),
        "light": (union(circle(12, 9, 6.5), box(9, 15, 15, 21, 1)), (230, 180, 40)),
        "model": (union(convex([(12, 2), (21, 7), (12, 12), (3, 7)]), convex([(3, 9), (11, 13.5), (11, 22), (3, 17)]),
                        convex([(21, 9), (13, 13.5), (13, 22), (21, 17)])), GREY),
        "tree_translation": (arrow, BLUE),
        "translation_linked": (union(cut(arrow, box(12, 14, 24, 24)), linked_mark()), BLUE),
        "tree_rotation": (turn, BLUE),
        "rotation_linked": (union(cut(turn, box(12, 14, 24, 24)), linked_mark()), BLUE),
        "tree_turntable": (turntable, BLUE),
        "turntable_linked": (union(cut(turntable, box(12, 14, 24, 24)), linked_mark()), BLUE),
        "animation_translation_icon": (union(cut(camera_shape(), box(0, 0, 24, 4)), line(2, 3, 22, 3, 2)), BLUE),
        "animation_camera_zoom_icon": (union(ring(10, 10, 6.5, 2.5), line(15, 15, 21, 21, 3)), BLUE),
        "animation_camera_orbit_icon": (union(ring(12, 12, 9, 2), circle(12, 12, 3.5), circle(21, 12, 2.5)), BLUE),
        "animation_camera_inclination_icon": (union(line(3, 20, 21, 20, 2), line(3, 20, 18, 6, 2),
                                                    arc(3, 20, 9, 2, 0, 42)), BLUE),
        "animation_fade_icon": (union(box(3, 4, 7, 20), box(9, 4, 12, 20), box(14, 4, 16, 20), box(18, 4, 19, 20)), BLUE),
        "animation_switch_icon": (union(line(3, 8, 17, 8, 2.5), convex([(16, 4), (22, 8), (16, 12)]),
                                        line(21, 16, 7, 16, 2.5), convex([(8, 12), (2, 16), (8, 20)])), BLUE),
        "project_camera_icon_inactive": (camera_shape(), GREY),
        "project_camera_icon_active": (camera_shape(), BLUE),
        "viewset_icon_inactive": (viewset_shape(), GREY),
        "viewset_icon_active": (viewset_shape(), BLUE),
    }
    return shapes


def draw_scene_tree(root):
    for name, (shape, colour) in scene_tree_shapes().items():
        write(root, f"ui/project/{name}.png", 24, 24, [(shape, colour)])
    # Branch lines, stretched over the indentation (10 pixels) and the row height.
    write(root, "ui/vline.png", 10, 20, [(line(5, 0, 5, 20, 1), PALE)])
    write(root, "ui/branch-more.png", 10, 20, [(union(line(5, 0, 5, 20, 1), line(5, 10, 10, 10, 1)), PALE)])
    write(root, "ui/branch-end.png", 10, 20, [(union(line(5, 0, 5, 10.5, 1), line(5, 10, 10, 10, 1)), PALE)])
    write(root, "ui/branch-closed.png", 9, 9, [(convex([(2, 1), (8, 4.5), (2, 8)]), GREY)])
    write(root, "ui/branch-open.png", 9, 9, [(convex([(1, 2), (8, 2), (4.5, 8)]), GREY)])
    draw_view_modes(root)


def view_mode_shapes():
    """The list and thumbnail toggles and the zoom buttons the item lists of several windows
    share (library, in-project materials, timeline)."""
    magnifier = union(ring(10, 10, 6.5, 2.2), line(14.5, 14.5, 21, 21, 3))
    rows = union(*[line(4, y, 20, y, 2) for y in (6, 12, 18)])
    tiles = union(box(4, 4, 11, 11, 1), box(13, 4, 20, 11, 1), box(4, 13, 11, 20, 1), box(13, 13, 20, 20, 1))
    return {
        "ui/library/list_toggle_icon": rows,
        "ui/library/thumbnail_toggle_icon": tiles,
        "ui/timeline/animation_zoom_in_icon": union(magnifier, line(7, 10, 13, 10, 2), line(10, 7, 10, 13, 2)),
        "ui/timeline/animation_zoom_out_icon": union(magnifier, line(7, 10, 13, 10, 2)),
    }


def draw_view_modes(root):
    for stem, shape in view_mode_shapes().items():
        write(root, f"{stem}_inactive.png", 24, 24, [(shape, GREY)])
        write(root, f"{stem}_hover.png", 24, 24, [(shape, DARK)])
        if "toggle" in stem:
            write(root, f"{stem}_active.png", 24, 24, [(shape, BLUE)])


def lock_shape(closed):
    """A padlock of 16 x 16; an open one's shackle stands off to the right."""
    body = box(2.5, 8, 12.5, 15, 1.5)
    if closed:
        shackle = union(arc(8, 5.5, 3.5, 1.5, 0, 180), line(4.5, 5.5, 4.5, 8.5, 1.5), line(11.5, 5.5, 11.5, 8.5, 1.5))
    else:
        shackle = union(arc(12, 4.5, 3.5, 1.5, 0, 180), line(8.5, 4.5, 8.5, 8.5, 1.5), line(15.5, 4.5, 15.5, 6, 1.5))
    return union(body, shackle)


def procedural_shapes():
    """The map buttons' pictures of the procedural textures (60 x 64): a swatch of each pattern."""
    def pattern(test):
        return lambda x, y: -1.0 if test(x, y) else 1.0

    def hashed(x, y, salt):
        return ((int(x) * 73856093) ^ (int(y) * 19349663) ^ salt) % 97

    rings = lambda x, y: int(math.hypot(x + 20, y - 32) / 4) % 2 == 0
    return {
        "wood": [(box(0, 0, 60, 64), (176, 122, 70)), (pattern(rings), (120, 76, 40))],
        "granite": [(box(0, 0, 60, 64), (150, 150, 150)), (pattern(lambda x, y: hashed(x, y, 1) < 30), (60, 60, 60))],
        "noise": [(box(0, 0, 60, 64), lambda x, y: (hashed(x, y, 7) * 2 + 40,) * 3)],
        "leather": [(box(0, 0, 60, 64), (96, 58, 34)),
                    (pattern(lambda x, y: hashed(x // 5, y // 5, 3) < 40 and (x % 5) and (y % 5)), (70, 40, 22))],
        "fractal": [(box(0, 0, 60, 64), lambda x, y: ((hashed(x // 8, y // 8, 2) + hashed(x // 2, y // 2, 5)) + 40,) * 3)],
        "marble": [(box(0, 0, 60, 64), (236, 236, 232)),
                   (pattern(lambda x, y: abs(math.sin((x + y) / 6.0 + 2 * math.sin(y / 9.0))) < 0.2), (120, 120, 130))],
        "gradient": [(box(0, 0, 60, 64), lambda x, y: (int(255 * x / 60), 80, int(255 * (1 - x / 60))))],
        "scratches": [(box(0, 0, 60, 64), (180, 180, 185)),
                      (union(*(line(a, b, a + 18, b + 7, 1) for a, b in ((4, 6), (30, 14), (10, 30), (34, 44), (6, 50)))),
                       (90, 90, 95))],
        "cellular": [(box(0, 0, 60, 64), (40, 40, 60)),
                     (union(*(ring(cx, cy, 8, 2) for cx in (10, 30, 50) for cy in (10, 32, 54))), (200, 200, 220))],
        "brushed": [(box(0, 0, 60, 64), lambda x, y: (150 + hashed(0, y, 9) % 40,) * 3)],
        "carbon": [(box(0, 0, 60, 64), (30, 30, 30)),
                   (pattern(lambda x, y: (int(x) // 6 + int(y) // 6) % 2 == 0), (80, 80, 80))],
        "weave": [(box(0, 0, 60, 64), (200, 180, 140)),
                  (pattern(lambda x, y: ((int(x) // 8 + int(y) // 8) % 2 == 0) == (int(y) % 8 < 6)), (140, 120, 90))],
    }


def draw_project(root):
    for name, shapes in procedural_shapes().items():
        write(root, f"ui/project/procedural_{name}.png", 60, 64, shapes)
    for stem, shape in project_tab_shapes().items():
        write(root, f"ui/project/{stem}_inactive.png", 24, 24, [(shape, GREY)])
        write(root, f"ui/project/{stem}_active.png", 24, 24, [(shape, BLUE)])
    for stem, shape in project_button_shapes().items():
        write(root, f"ui/project/{stem}_inactive.png", 24, 24, [(shape, GREY)])
        write(root, f"ui/project/{stem}_hover.png", 24, 24, [(shape, DARK)])
    for name, shape in project_single_shapes().items():
        write(root, f"ui/project/{name}.png", 24, 24, [(shape, GREY)])
    for stem, closed in (("lock", True), ("unlock", False)):
        write(root, f"ui/project/{stem}_icon_inactive.png", 16, 16, [(lock_shape(closed), GREY)])
        write(root, f"ui/project/{stem}_icon_inactive_white.png", 16, 16, [(lock_shape(closed), WHITE)])
    # Scene sets: the tree's row mark, and the active and inactive sets' marks.
    write(root, "ui/project/sceneset_icon_inactive.png", 24, 24, stacked_sets(GREY, GREY))
    write(root, "ui/project/scene_sceneset_icon_inactive.png", 24, 24, stacked_sets(GREY, PALE))
    write(root, "ui/project/scene_sceneset_icon_active.png", 24, 24, stacked_sets(BLUE, GREY))
    # A colour-change animation: one colour turning into another.
    write(root, "ui/project/animation_color_change_icon.png", 24, 24,
          [(box(2, 2, 13, 13, 2), (220, 70, 60)), (box(11, 11, 22, 22, 2), (60, 120, 230))])


def draw_program_icon(root):
    """The windows' icon, 128 x 128: the about card's colours with a V."""
    card = box(4, 4, 124, 124, 22)

    def gradient(x, y):
        t = y / 128
        return (int(20 + 60 * t), int(40 + 90 * t), int(80 + 150 * t))
    write(root, "icon_128.png", 128, 128,
          [(card, gradient), (polyline([(36, 34), (64, 96), (92, 34)], 16), (245, 245, 250))])


def draw_about(root):
    """630 x 370: a rounded card, dark blue fading to light, the name in block letters; the
    version text and the button are drawn by the dialog below the name."""
    width, height = 630, 370
    card = box(0, 0, width, height, 24)

    def gradient(x, y):
        t = y / height
        return (int(20 + 215 * t), int(40 + 200 * t), int(80 + 170 * t))
    letters = []
    x0, top, bottom, w = 48, 60, 140, 12
    glyphs = {
        "V": [[(0, 0), (25, 80), (50, 0)]],
        "I": [[(8, 0), (8, 80)]],
        "S": [[(48, 8), (38, 0), (10, 0), (0, 12), (0, 28), (10, 38), (40, 42), (50, 52), (50, 68), (40, 80), (10, 80), (0, 72)]],
        "T": [[(0, 0), (50, 0)], [(25, 0), (25, 80)]],
        "R": [[(0, 80), (0, 0), (36, 0), (48, 10), (48, 30), (36, 40), (0, 40)], [(26, 40), (50, 80)]],
        "E": [[(48, 0), (0, 0), (0, 80), (48, 80)], [(0, 40), (38, 40)]],
        "L": [[(0, 0), (0, 80), (46, 80)]],
    }
    advance = {"I": 30}
    for ch in "VISTREL":
        for stroke in glyphs[ch]:
            letters.append(polyline([(x0 + px, top + py) for px, py in stroke], w))
        x0 += advance.get(ch, 70)
    shapes = [(card, gradient), (lambda x, y: max(card(x, y), box(0, 0, width, 6)(x, y)), BLUE),
              (union(*letters), (245, 245, 250)),
              (line(48, 170, 582, 170, 2), BLUE)]
    write(root, "ui/about_splashscreen.png", width, height, shapes)


# ---------------------------------------------------------------- the output window (24 x 24)

def output_shapes():
    magnifier = union(ring(10, 10, 6.5, 2.2), line(14.5, 14.5, 21, 21, 3))
    return {
        "save-icon": cut(box(3, 3, 21, 21, 2), union(box(7, 3.5, 17, 9), box(7, 14, 17, 20.5))),
        "image_editor_icon": union(line(4, 6, 20, 6, 2), line(4, 12, 20, 12, 2), line(4, 18, 20, 18, 2),
                                   circle(9, 6, 2.8), circle(16, 12, 2.8), circle(7, 18, 2.8)),
        "zoom_to_fit_icon": union(polyline([(3, 9), (3, 3), (9, 3)], 2), polyline([(15, 3), (21, 3), (21, 9)], 2),
                                  polyline([(21, 15), (21, 21), (15, 21)], 2), polyline([(9, 21), (3, 21), (3, 15)], 2)),
        "zoom_to_100_icon": union(magnifier, line(10, 6.5, 10, 13.5, 2)),
        "animation_zoom_in_icon": union(magnifier, line(7, 10, 13, 10, 2), line(10, 7, 10, 13, 2)),
        "animation_zoom_out_icon": union(magnifier, line(7, 10, 13, 10, 2)),
    }


def draw_output(root):
    for stem, shape in output_shapes().items():
        write(root, f"ui/output/{stem}_inactive.png" if stem != "save-icon" else "ui/output/save-icon-inactive.png",
              24, 24, [(shape, GREY)])
        write(root, f"ui/output/{stem}_hover.png" if stem != "save-icon" else "ui/output/save-icon-hover.png",
              24, 24, [(shape, DARK)])
    write(root, "ui/output/image_editor_icon_active.png", 24, 24, [(output_shapes()["image_editor_icon"], BLUE)])
    # The stop and close marks of the window's first button.
    write(root, "ui/x.png", 24, 24, [(union(line(6, 6, 18, 18, 2.6), line(18, 6, 6, 18, 2.6)), GREY)])
    write(root, "ui/check.png", 24, 24, [(polyline([(5, 12.5), (10, 17.5), (19, 6.5)], 2.6), BLUE)])


def draw_realtime(root):
    """The realtime view's status marks (24 x 24), drawn white over the frame: camera lock,
    performance mode and NURBS rendering; and the welcome panel's close button (20 x 20)."""
    shapes = options_toolbar_shapes()
    for name, stem in (("camera_lock", "camera_lock_icon"), ("performance_icon", "performance_mode_icon"),
                       ("nurbs_icon", "nurbs_icon")):
        write(root, f"{name}.png", 24, 24, [(shapes[stem], WHITE)])
    cross = union(line(6, 6, 14, 14, 2), line(14, 6, 6, 14, 2))
    write(root, "ui/widgets/close_icon_inactive.png", 20, 20, [(cross, GREY)])
    write(root, "ui/widgets/close_icon_hover.png", 20, 20, [(cross, DARK)])


def timeline_shapes():
    """The timeline window's toolbar buttons, drawn on 20 x 20."""
    def magnifier(*marks):
        return union(ring(8.5, 8.5, 5, 2), line(12.2, 12.2, 17.5, 17.5, 2.6), *marks)
    teeth = [line(10 + 5 * math.cos(a), 10 + 5 * math.sin(a), 10 + 8 * math.cos(a), 10 + 8 * math.sin(a), 2.4)
             for a in (i * math.pi / 4 for i in range(8))]
    return {
        "animation_start_icon": union(box(4, 4, 6.5, 16), convex([(16, 4), (16, 16), (7.5, 10)])),
        "animation_rewind_icon": union(convex([(10, 4), (10, 16), (2, 10)]), convex([(18, 4), (18, 16), (10, 10)])),
        "animation_play_icon": convex([(6, 3), (6, 17), (17, 10)]),
        "animation_pause_icon": union(box(5, 4, 8.5, 16, 1), box(11.5, 4, 15, 16, 1)),
        "animation_forward_icon": union(convex([(2, 4), (2, 16), (10, 10)]), convex([(10, 4), (10, 16), (18, 10)])),
        "animation_end_icon": union(convex([(4, 4), (4, 16), (12.5, 10)]), box(13.5, 4, 16, 16)),
        "animation_loop_icon": union(arc(10, 10, 6, 2.2, 120, 60), convex([(15.5, 2.5), (18.5, 8.5), (12, 8)])),
        "animation_preview_icon": cut(box(2, 4, 18, 16, 2), convex([(8, 7), (8, 13), (13, 10)])),
        "animation_settings_icon": union(ring(10, 10, 4, 3), *teeth),
        "animation_wizard_icon": union(line(3, 17, 12, 8, 2.4), convex([(15, 1.5), (16.5, 5), (15, 8.5), (13.5, 5)]),
                                       convex([(11.5, 5), (15, 3.5), (18.5, 5), (15, 6.5)])),
        "animation_zoom_out_icon": magnifier(line(6, 8.5, 11, 8.5, 1.6)),
        "animation_zoom_in_icon": magnifier(line(6, 8.5, 11, 8.5, 1.6), line(8.5, 6, 8.5, 11, 1.6)),
    }


def draw_timeline(root):
    """Each button normal (grey) and hovered (dark); the loop and wizard buttons also on (blue)."""
    for stem, shape in timeline_shapes().items():
        write(root, f"timeline/{stem}_inactive.png", 20, 20, [(shape, GREY)])
        write(root, f"timeline/{stem}_hover.png", 20, 20, [(shape, DARK)])
        if stem in ("animation_loop_icon", "animation_wizard_icon"):
            write(root, f"timeline/{stem}_active.png", 20, 20, [(shape, BLUE)])


if __name__ == "__main__":
    # make_pictures.py [MAIN_WINDOW_IMAGES [PROJECT_IMAGES [WIDGETS_IMAGES [OUTPUT_IMAGES [REALTIME_RES [TIMELINE_RES]]]]]];
    # by default the folders of this tree.
    here = os.path.dirname(os.path.abspath(__file__))
    draw_all(sys.argv[1] if len(sys.argv) > 1 else here)
    draw_program_icon(os.path.join(sys.argv[1] if len(sys.argv) > 1 else here, "..", "res"))
    draw_project(sys.argv[2] if len(sys.argv) > 2 else os.path.join(here, "..", "..", "project", "images"))
    draw_scene_tree(sys.argv[3] if len(sys.argv) > 3 else os.path.join(here, "..", "..", "widgets", "images"))
    draw_output(sys.argv[4] if len(sys.argv) > 4 else os.path.join(here, "..", "..", "output", "images"))
    draw_realtime(sys.argv[5] if len(sys.argv) > 5 else os.path.join(here, "..", "..", "realtime", "res"))
    draw_timeline(sys.argv[6] if len(sys.argv) > 6 else os.path.join(here, "..", "..", "timeline", "res"))
