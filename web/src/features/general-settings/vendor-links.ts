// The vendor's web pages behind the About links and the portable download.
export const VENDOR_LINKS = {
  whatsnew: "https://velmorine.app/changelog",
  bugAndFeature: "https://github.com/velmorine/velmorine/issues",
  github: "https://github.com/velmorine/velmorine",
  followVelmorine: "https://x.com/velmorine",
  privacyPolicy: "https://velmorine.app/privacy",
  portableDownload: "https://velmorine.app/download#portable",
} as const;

export const BUILD_DATE = "2026-07-22";
