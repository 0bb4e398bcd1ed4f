// Evaluation of the scene's animations (installer instances) at a time. Every motion starts
// from the rest placement of what it moves, so evaluating a time twice gives the same scene;
// a placement the user changed between two evaluations becomes the new rest placement.
#pragma once
#include "base/tvk_types.h"

// Applies every animation that is neither deleted nor hidden at time t (seconds): motions of
// groups, objects and cameras, fades, material colours and camera switches. An animation is
// clamped to its span [start, start + duration] and eased by its "ease" curve. Animations
// run by start time, or in list order when the options' animation ordering is set. The
// turntable grid motions ("vr_object", "vr_camera") follow the options' frame number.
void tvk_animation_eval(tvkScene* scene, float t);

// Only the material colour animations at time t.
void tvk_animation_materials_eval(tvkScene* scene, float t);

// Opacity the fade animations give an object (its own and its groups' fades multiplied);
// 1 without fades.
float tvk_object_opacity(tvkScene* scene, const tvkObject* object);
