// rider_lod_test.cpp -- bike and rider parts are drawn from their models' levels of detail,
// chosen by each part's distance from the camera as statues' are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl_fixture.h"
#include "race/race.h"
#include "render/render.h"
#include "shell/catalogue.h"
#include "sim/sim.h"

namespace {

class RiderLodTest : public gl_fixture::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    race::g_track = race::Track{};
    render::g_scene = render::SceneState{};
    sim::create_world();
    ASSERT_TRUE(sim::terrain_create(7, 2.0f));
    // A catalogue bike whose frame is a fine sphere with a coarse one for 32 ft and beyond
    // (2^5); its other parts are left out.
    home.write("ball.jm", gl_fixture::sphere_jm(false, 24, 16));
    home.write("ball_lod5.jm", gl_fixture::sphere_jm(false, 8, 6));
    data::data_reset_for_test();
    info = *shell::find_bike_info("crf450(2013)");
    for (const char*& file : info.files) file = "";
    info.files[sim::kFrameModel] = "@ball.jm";
    bike = sim::bike_create(&info, 0, "1");
    ASSERT_NE(bike, nullptr);
    sim::bike_translate(bike, 128, 0, 128);
    render::g_scene.riders.resize(1);
    render::g_scene.riders[0].bike = bike;
    render::g_scene.riders[0].info = &info;
    glViewport(0, 0, gl_fixture::kSize, gl_fixture::kSize);
  }
  void TearDown() override {
    render::g_scene = render::SceneState{};
    if (bike) sim::bike_destroy(bike);
    render::terrain_render_release();
    sim::terrain_free();
    GlTest::TearDown();
  }
  // Model polygons drawn with a camera of `fov` degrees `distance` ft south of the bike's
  // frame, looking north at it.
  int polygons_from(float distance, float fov = 110) {
    const dReal* frame = sim::body_position(bike, sim::kFrame);
    render::Camera camera;
    camera.position[0] = static_cast<float>(frame[0]);
    camera.position[1] = static_cast<float>(frame[1]);
    camera.position[2] = static_cast<float>(frame[2]) + distance;
    camera.fov = fov;
    render::draw_scene(camera);
    return render::g_frame_counters.model_polygons;
  }
  sim::BikeInfo info{};
  sim::Bike* bike = nullptr;
};

TEST_F(RiderLodTest, AFarBikeIsDrawnFromItsCoarserLevel) {
  const int fine = 24 * 16 * 2, coarse = 8 * 6 * 2;
  // The distances hold for the default 110-degree view; a zoomed camera sees a far bike as
  // large as a near one and draws it finer, a wide one coarser.
  struct Case {
    float distance, fov;
    double lod_scale;
    int polygons;
  } const cases[] = {
      {10, 110, 1, fine},   {31, 110, 1, fine}, {40, 110, 1, coarse}, {100, 110, 1, coarse},
      {100, 20, 1, fine},   {250, 20, 1, fine}, {300, 20, 1, coarse}, {25, 150, 1, coarse},
      {10, 110, 4, coarse},  // the LOD scale stretches the distances as it does for statues
  };
  for (const Case& c : cases) {
    render::g_render_settings.lod_scale = c.lod_scale;
    EXPECT_EQ(polygons_from(c.distance, c.fov), c.polygons)
        << c.distance << " ft, fov " << c.fov << ", LOD scale " << c.lod_scale;
  }
  render::g_render_settings.lod_scale = 1;
}

// The parts of a bike and its rider that wear one texture bind it once, however the parts
// are ordered by body: the frame's, fork's and swingarm's bike texture, the wheels' texture.
TEST_F(RiderLodTest, PartsSharingATextureBindItOnce) {
  const unsigned char grey[4] = {128, 128, 128, 255}, red[4] = {200, 30, 30, 255};
  picture("bike.png", grey);
  picture("wheels.png", red);
  data::data_reset_for_test();
  for (const sim::BikeFile part : {sim::kForkUpperModel, sim::kForkLowerModel, sim::kSwingarmModel,
                                   sim::kFrontWheelModel, sim::kRearWheelModel}) {
    info.files[part] = "@ball.jm";
  }
  struct Case {
    const char* bike;
    const char* wheels;
    int binds;
  } const cases[] = {{"@bike.png", "@bike.png", 1}, {"@bike.png", "@wheels.png", 2}};
  // What the ground and sky bind without the bike.
  render::g_scene.riders[0].bike = nullptr;
  polygons_from(10);
  const int ground = render::g_frame_counters.texture_changes;
  render::g_scene.riders[0].bike = bike;
  for (const Case& c : cases) {
    info.files[sim::kBikeTexture] = c.bike;
    info.files[sim::kWheelTexture] = c.wheels;
    EXPECT_EQ(polygons_from(10), 6 * 24 * 16 * 2) << c.wheels;
    EXPECT_EQ(render::g_frame_counters.texture_changes - ground, c.binds) << c.wheels;
  }
}

}  // namespace
