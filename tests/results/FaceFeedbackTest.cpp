// SPDX-License-Identifier: Apache-2.0
// Face feedback tags: the standard face tags copied, then the latest
// face-detection record's faces.
#include "ResultFixture.h"

namespace tolp {
namespace {

using test::put;

// Runs updateResultRegion on app metadata and checks the feedback tags it adds to the same object.
// Standard rectangles and landmarks are copied first; if the face-detection container then yields
// a latest record, that record's faces replace the copied rectangles and add an info tag. Each
// test sets up the container's records before the call, because the call reads them while it runs.
// After each test the container statistics must show nothing still locked or alive.
class FaceFeedbackTest : public test::ResultTest {
 protected:
  // The statistics are read before the base class destroys the store, so an instance that the
  // store kept until its own destruction would still count as live and fail here.
  void TearDown() override {
    const hostplatform::FDContainerStats s = hostplatform::fdContainerStats();
    EXPECT_EQ(s.outstanding, 0);  // every locked list handed back
    EXPECT_EQ(s.live, 0);         // every instance released
    ResultTest::TearDown();
  }
  static NSCam::IMetadata withRects() {
    NSCam::IMetadata app;
    put<NSCam::MRect>(app, ANDROID_STATISTICS_FACE_RECTANGLES,
                      {NSCam::MRect(10, 20, 100, 120), NSCam::MRect(300, 40, 80, 80)});
    return app;
  }
};

// No record is pushed, so only the copying step has work to do. Landmarks come six to a face, and
// only whole faces are copied: 13 items leave 12, and 5 leave an empty list that is stored all the
// same. Without the standard tags nothing is written, not even empty entries.
TEST_F(FaceFeedbackTest, StandardTagsWithoutRecords) {
  NSCam::IMetadata app = withRects();
  std::vector<int32_t> landmarks(13);
  for (int i = 0; i < 13; ++i) landmarks[i] = i + 1;
  meta::setAll(&app, ANDROID_STATISTICS_FACE_LANDMARKS, landmarks);
  rt->updateResultRegion(3, &app);
  // Each rectangle is flattened into four integers in the order in which withRects() gives them,
  // so two faces make eight.
  EXPECT_EQ(meta::getAll<int32_t>(&app, TAG_FEEDBACK_FACE_RECTANGLES),
            (std::vector<int32_t>{10, 20, 100, 120, 300, 40, 80, 80}));
  EXPECT_EQ(meta::getAll<int32_t>(&app, TAG_FEEDBACK_FACE_LANDMARKS),
            (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_FALSE(meta::has(&app, TAG_FEEDBACK_FACE_INFO));
  EXPECT_EQ(lines("update frameNo[3], feedback face rectangles[1]:(300, 40, 80, 80)").size(), 1u);
  EXPECT_EQ(lines("FD size:0").size(), 1u);

  NSCam::IMetadata few;
  put<int32_t>(few, ANDROID_STATISTICS_FACE_LANDMARKS, {1, 2, 3, 4, 5});
  rt->updateResultRegion(4, &few);
  // The two entries are the landmarks put in above and the feedback tag made from them.
  EXPECT_EQ(few.count(), 2u);  // an empty TAG_FEEDBACK_FACE_LANDMARKS was stored
  EXPECT_TRUE(meta::getAll<int32_t>(&few, TAG_FEEDBACK_FACE_LANDMARKS).empty());
  EXPECT_EQ(lines("No available face rectangles for frameNo[4]").size(), 1u);

  NSCam::IMetadata none;
  rt->updateResultRegion(5, &none);
  EXPECT_TRUE(none.isEmpty());
  EXPECT_EQ(lines("No available face landmarks for frameNo[5]").size(), 1u);
}

// The face count of the record is cut to the ten that fit, so 12 gives 10 faces, while the log
// still shows the raw 12. A count of 0 also replaces the two standard rectangles, leaving an empty
// list.
TEST_F(FaceFeedbackTest, LatestRecordReplacesTheRectangles) {
  struct Case {
    uint8_t count;
    size_t faces;
  };
  for (const Case c : {Case{12, 10}, Case{2, 2}, Case{0, 0}}) {
    SCOPED_TRACE(static_cast<int>(c.count));
    hostplatform::clearFDRecords();
    clearLines();
    hostplatform::pushFDRecord(hostplatform::makeFDRecord(1));  // older, ignored
    NSCam::FDRecord r = hostplatform::makeFDRecord(c.count);
    for (int i = 0; i < NSCam::FD_MAX_FACES; ++i) {
      // Each number encodes its own face and position, so item 3 of face i must come out as 4 * i
      // + 3 and a mixed-up order would show.
      for (int k = 0; k < 4; ++k) r.faces[i].rect[k] = static_cast<int16_t>(i * 4 + k);
      r.headBox[i][0] = 50;
      r.headBox[i][1] = 60;
      r.headBox[i][2] = 250;
      r.headBox[i][3] = 300;
    }
    hostplatform::pushFDRecord(r);
    NSCam::IMetadata app = withRects();
    rt->updateResultRegion(9, &app);
    const std::vector<int32_t> rects = meta::getAll<int32_t>(&app, TAG_FEEDBACK_FACE_RECTANGLES);
    const std::vector<int32_t> info = meta::getAll<int32_t>(&app, TAG_FEEDBACK_FACE_INFO);
    // The sizes must hold before the loop below indexes into both lists: four items a face for
    // rectangles, fourteen for info.
    ASSERT_EQ(rects.size(), 4 * c.faces);
    ASSERT_EQ(info.size(), 14 * c.faces);
    // Both tags are stored, empty ones too (with the standard rectangles: 3).
    EXPECT_EQ(app.count(), 3u);
    for (size_t i = 0; i < c.faces; ++i) {
      EXPECT_EQ(rects[4 * i + 3], static_cast<int32_t>(4 * i + 3));
      // Items 11 and 12 are the width and height of the head box, 250 - 50 and 300 - 60. Item 13
      // is 1 for the first face only.
      EXPECT_EQ(info[14 * i + 11], 200);
      EXPECT_EQ(info[14 * i + 12], 240);
      EXPECT_EQ(info[14 * i + 13], i == 0 ? 1 : 0);
    }
    EXPECT_EQ(lines("Number_of_faces:" + std::to_string(c.count)).size(), 1u);
  }
}

// When the latest record is missing, the older one with three faces is not used in its place: the
// copied standard rectangles stay and no info tag appears. A container that can't be had ends the
// same way, with another log line.
TEST_F(FaceFeedbackTest, MissingRecordOrContainer) {
  hostplatform::pushFDRecord(hostplatform::makeFDRecord(3));
  hostplatform::pushMissingFDRecord();
  NSCam::IMetadata app = withRects();
  rt->updateResultRegion(1, &app);
  EXPECT_EQ(lines("fdData is not found").size(), 1u);
  EXPECT_EQ(meta::getAll<int32_t>(&app, TAG_FEEDBACK_FACE_RECTANGLES).size(), 8u);
  EXPECT_FALSE(meta::has(&app, TAG_FEEDBACK_FACE_INFO));

  hostplatform::setFDContainerAvailable(false);
  NSCam::IMetadata again = withRects();
  rt->updateResultRegion(2, &again);
  EXPECT_EQ(meta::getAll<int32_t>(&again, TAG_FEEDBACK_FACE_RECTANGLES).size(), 8u);
  EXPECT_EQ(lines("no face-detection container").size(), 1u);
  EXPECT_EQ(hostplatform::fdContainerStats().lastUser, "tolp");
  EXPECT_EQ(hostplatform::fdContainerStats().lastOption, 1);
}

}  // namespace
}  // namespace tolp
