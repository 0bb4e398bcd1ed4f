// Object operations of the in-process API: each checks its arguments and queues one
// command for the render thread; the box and rounded-edge queries answer at once.
#include <cstring>
#include <mutex>

#include "render_api/tvkRT_command.h"
#include "render_api/tvkRT_context.h"
#include "render_api/tvkRT_local_api.h"
#include "runtime/tvk_lock.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_object.h"

namespace
{

// With 8-byte doubles this is 128 bytes, so a command carrying two matrices needs 256 bytes of
// arguments.
constexpr size_t kMatrixBytes = 16 * sizeof(double);

// Callers hold the queue lock and simply return false on null, as the warning is given here. A
// null scene is reported like an unknown id.
tvkObject* find_object(tvkScene* scene, int object_id)
{
    tvkObject* object = scene ? tvk_object_from_id(scene, object_id) : nullptr;
    if (!object)
        tvk_warning("Cannot find object with id %d\n", object_id);
    return object;
}

// Queues code with the object as its target; a missing object queues nothing.
bool post_for_object(tvkRT_context* context, tvkScene* scene, int code, int object_id)
{
    std::lock_guard queue(context->queue_lock()); // the render thread edits the id table
    tvkObject* object = find_object(scene, object_id);
    if (!object)
        return false;
    tvkRT_command* command = tvkRT_context::new_command(code);
    command->target = object;
    context->post_command(command);
    return true;
}

// Queues a transform command: the target and one or two matrices copied in.
void post_transform(tvkRT_context* context, int code, void* target, const double* matrix,
                    const double* second = nullptr)
{
    // The matrices are copied into the command, so the caller may reuse its arrays as soon as this
    // returns.
    tvkRT_command* command = tvkRT_context::new_command(code);
    command->target = target;
    std::memcpy(command->arguments, matrix, kMatrixBytes);
    // The second matrix starts right behind the first, at byte 128. Group and light transforms
    // pass none, and that part is then not written here.
    if (second)
        std::memcpy(command->arguments + kMatrixBytes, second, kMatrixBytes);
    context->post_command(command);
}

} // namespace

// guard() has to stand first: post_for_object uses the context without testing it. True means the
// command was queued, not that the object is hidden yet.
bool tvkRT_local_api::hide_object(int object_id)
{
    return guard() && post_for_object(m_context, m_scene, RTC_HIDE_OBJECT, object_id);
}

bool tvkRT_local_api::show_object(int object_id)
{
    return guard() && post_for_object(m_context, m_scene, RTC_SHOW_OBJECT, object_id);
}

bool tvkRT_local_api::delete_object(int object_id)
{
    return guard() && post_for_object(m_context, m_scene, RTC_DELETE_OBJECT, object_id);
}

// Goes through the same id lookup as delete_object, so it works only while the deleted object can
// still be found by its id.
bool tvkRT_local_api::undelete_object(int object_id)
{
    return guard() && post_for_object(m_context, m_scene, RTC_UNDELETE_OBJECT, object_id);
}

// Reads the object directly, so commands still waiting in the queue do not show in the box yet.
bool tvkRT_local_api::get_object_bounds(int object_id, double min[3], double max[3])
{
    if (!guard())
        return false;
    std::lock_guard queue(m_context->queue_lock());
    const tvkObject* object = find_object(m_scene, object_id);
    // The box is the geometry's, so an instance answers with what it refers to.
    return object && object->get_bounds(min, max);
}

// The midpoint of the box on each axis: min (0, -2, 4) and max (10, 2, 6) give (5, 0, 5). On
// failure center is not written.
bool tvkRT_local_api::get_object_center(int object_id, double center[3])
{
    double min[3], max[3];
    if (!get_object_bounds(object_id, min, max))
        return false;
    for (int axis = 0; axis < 3; ++axis)
        center[axis] = (min[axis] + max[axis]) / 2.0;
    return true;
}

bool tvkRT_local_api::set_object_rounded_edges(int object_id, float radius, float value)
{
    if (!guard())
        return false;
    std::lock_guard queue(m_context->queue_lock());
    tvkObject* object = find_object(m_scene, object_id);
    if (!object)
        return false;
    tvkRT_command* command = tvkRT_context::new_command(RTC_ROUNDED_EDGES);
    command->target = object;
    // Arguments are placed by byte offset: radius fills bytes 0 to 3, so value goes to 4.
    command->put(0, radius);
    command->put(4, value);
    m_context->post_command(command);
    return true;
}

// Either pointer may be null if the caller wants only one number, and neither target is written
// when the query fails. A set_object_rounded_edges still in the queue is not reflected.
bool tvkRT_local_api::get_object_rounded_edges(int object_id, float* radius, float* value)
{
    if (!guard())
        return false;
    // Same order as in the setter: radius first, then value.
    float values[2] = {0.0f, 0.0f};
    bool answered;
    {
        std::lock_guard queue(m_context->queue_lock());
        tvkObject* object = find_object(m_scene, object_id);
        answered = object && object->info(tvkOBJECT_INFO_GET_ROUNDED_EDGES, values);
    }
    if (answered) {
        if (radius)
            *radius = values[0];
        if (value)
            *value = values[1];
    }
    return answered;
}

// Both matrices are required; fast changes only the command code, not the data sent.
bool tvkRT_local_api::set_object_transform(int object_id, const double matrix[16], const double local[16],
                                           bool fast)
{
    if (!guard() || !matrix || !local)
        return false;
    std::lock_guard queue(m_context->queue_lock());
    tvkObject* object = find_object(m_scene, object_id);
    if (!object)
        return false;
    post_transform(m_context, fast ? RTC_OBJECT_TRANSFORM_FAST : RTC_OBJECT_TRANSFORM, object, matrix, local);
    return true;
}

// The command keeps the group pointer itself, with no id lookup to catch a stale one, so the group
// must outlive the queued command. The same holds for the light in transform_light.
bool tvkRT_local_api::set_group_transform(tvkGroup* group, const double matrix[16], bool fast)
{
    if (!guard() || !group || !matrix)
        return false;
    post_transform(m_context, fast ? RTC_GROUP_TRANSFORM_FAST : RTC_GROUP_TRANSFORM, group, matrix);
    return true;
}

bool tvkRT_local_api::transform_light(tvkLight* light, const double matrix[16], bool fast)
{
    if (!guard() || !light || !matrix)
        return false;
    post_transform(m_context, fast ? RTC_LIGHT_TRANSFORM_FAST : RTC_LIGHT_TRANSFORM, light, matrix);
    return true;
}

// The ids are sent as plain numbers and not looked up here, so true does not say that the nodes
// exist or that the move will work.
bool tvkRT_local_api::move_node(int node_id, int parent_id, int after_id)
{
    if (!guard())
        return false;
    tvkRT_command* command = tvkRT_context::new_command(RTC_MOVE_NODE);
    // Three 4-byte integers packed at offsets 0, 4 and 8; whatever reads the command must use the
    // same layout.
    command->put(0, node_id);
    command->put(4, parent_id);
    command->put(8, after_id);
    m_context->post_command(command);
    return true;
}
