// The built-in platform list, compiled into the front end: the platforms of the establishments in alphabetical
// order, then the two development rows that point at the local demo platform started by scripts/run.
// Logos are named as the platforms name them, "assets/platforms/<file>"; the row normaliser maps that onto the
// embedded "/ent/platforms/<file>". Platforms without artwork of their own show the engine's default logo,
// "vardel.svg". The logo files are drawn by tools/logos/platform_logos.py.

/** One row of the list as written in its document. */
export interface RawPlatformEntry {
  id: string;
  name: string;
  url: string;
  icon?: string;
  matrixUrl?: string;
  visioUrlTemplate?: string;
  /** Only on the development rows, always "manual". */
  source?: "manual";
}

/** The document: an object whose single key holds the rows, in the order the picker shows them. */
export interface RawPlatformList {
  platforms: readonly RawPlatformEntry[];
}

const DEFAULT_LOGO = "assets/platforms/vardel.svg";

const PLATFORM_LIST: RawPlatformList = {
  platforms: [
    {
      id: "amazonelle",
      name: "Amazonelle (Guyane)",
      url: "https://ent.amazonelle-guyane.fr",
      icon: "assets/platforms/amazonelle.png",
    },
    {
      id: "ardoisine",
      name: "Ardoisine (Académie de Rennes)",
      url: "https://ent.ardoisine-bretagne.fr",
      icon: "assets/platforms/ardoisine.svg",
    },
    {
      id: "azurae",
      name: "Azuraë Collèges (Alpes-Maritimes)",
      url: "https://azurae-colleges06.fr",
      icon: "assets/platforms/azurae.svg",
    },
    {
      id: "bastidou",
      name: "Bastidou Numérique (Tarn-et-Garonne)",
      url: "https://bastidou-numerique.fr",
      icon: "assets/platforms/bastidou.png",
    },
    {
      id: "boussolia",
      name: "Boussolia (Académie de Nantes)",
      url: "https://ent.boussolia-nantes.fr",
      icon: "assets/platforms/boussolia.svg",
    },
    {
      id: "calypsa",
      name: "Calypsa Classes (Académie de Bordeaux)",
      url: "https://calypsa-classes.fr",
      icon: "assets/platforms/calypsa.png",
    },
    {
      id: "cannelis",
      name: "Cannelis (La Réunion)",
      url: "https://ent.cannelis-reunion.fr",
      icon: DEFAULT_LOGO,
    },
    {
      id: "cartable-hermine",
      name: "Cartable Hermine (Finistère)",
      url: "https://cartable-hermine29.fr",
      icon: "assets/platforms/cartable-hermine.svg",
    },
    {
      id: "causselia",
      name: "Causselia (Lot)",
      url: "https://causselia-lot.fr",
      icon: "assets/platforms/causselia.png",
    },
    {
      id: "cigognelle",
      name: "Cigognelle (Académie de Strasbourg)",
      url: "https://ent.cigognelle-alsace.fr",
      icon: "assets/platforms/cigognelle.png",
    },
    {
      id: "cimalpe",
      name: "Cimalpe (Haute-Savoie)",
      url: "https://ent.cimalpe74.fr",
      icon: "assets/platforms/cimalpe.svg",
    },
    {
      id: "comtoisia",
      name: "Comtoisia (Académie de Besançon)",
      url: "https://comtoisia-ent.fr",
      icon: "assets/platforms/comtoisia.png",
    },
    {
      id: "confluvia",
      name: "Confluvia (Académie de Lyon)",
      url: "https://ent.confluvia-lyon.fr",
      icon: "assets/platforms/confluvia.svg",
      matrixUrl: "https://matrix.confluvia-lyon.fr",
    },
    {
      id: "domelune",
      name: "Dômelune Écoles (Puy-de-Dôme)",
      url: "https://domelune-ecoles.fr",
      icon: "assets/platforms/domelune.png",
    },
    {
      id: "garonnelle",
      name: "Espace Garonnelle (Haute-Garonne)",
      url: "https://espace-garonnelle.fr",
      icon: "assets/platforms/garonnelle.png",
    },
    {
      id: "essonnia",
      name: "Essonnia Collèges (Essonne)",
      url: "https://essonnia-colleges.fr",
      icon: "assets/platforms/essonnia.svg",
    },
    {
      id: "estuvia",
      name: "Estuvia Lycées (Gironde)",
      url: "https://estuvia-lycees.fr",
      icon: "assets/platforms/estuvia.png",
    },
    {
      id: "falaisio",
      name: "Falaisio (Seine-Maritime)",
      url: "https://ent.falaisio76.fr",
      icon: "assets/platforms/falaisio.svg",
    },
    {
      id: "flamboya",
      name: "Flamboya (Martinique)",
      url: "https://flamboya-martinique.fr",
      icon: "assets/platforms/flamboya.webp",
    },
    {
      id: "foretine",
      name: "Forêtine (Vosges)",
      url: "https://foretine-vosges.fr",
      icon: "assets/platforms/foretine.png",
    },
    {
      id: "garrigua",
      name: "Garrigua (Hérault)",
      url: "https://garrigua-herault.fr",
      icon: "assets/platforms/garrigua.svg",
    },
    {
      id: "houblonne",
      name: "Houblonne (Nord)",
      url: "https://houblonne-education.fr",
      icon: DEFAULT_LOGO,
    },
    {
      id: "mirabelline",
      name: "Kiosque Mirabelline (Académie de Nancy-Metz)",
      url: "https://kiosque-mirabelline.fr",
      icon: "assets/platforms/mirabelline.png",
    },
    {
      id: "ligerine",
      name: "Ligérine (Académie d'Orléans-Tours)",
      url: "https://ent.ligerine-centre.fr",
      icon: "assets/platforms/ligerine.svg",
    },
    {
      id: "mangrovia",
      name: "Mangrovia (Guadeloupe)",
      url: "https://mangrovia-guadeloupe.fr",
      icon: "assets/platforms/mangrovia.png",
    },
    {
      id: "maquisia",
      name: "Maquisia (Corse)",
      url: "https://maquisia-ent.fr",
      icon: "assets/platforms/maquisia.svg",
    },
    {
      id: "marelia",
      name: "Marelia Collèges (Charente-Maritime)",
      url: "https://marelia-colleges17.fr",
      icon: "assets/platforms/marelia.png",
    },
    {
      id: "marnelle",
      name: "Marnelle (Académie de Créteil)",
      url: "https://marnelle-creteil.fr",
      icon: "assets/platforms/marnelle.png",
    },
    {
      id: "mistraline",
      name: "Mistraline (Bouches-du-Rhône)",
      url: "https://mistraline-ent.fr",
      icon: "assets/platforms/mistraline.svg",
    },
    {
      id: "picardine",
      name: "Picardine (Académie d'Amiens)",
      url: "https://picardine-ent.fr",
      icon: "assets/platforms/picardine.png",
    },
    {
      id: "pinedo",
      name: "Pinèdo (Landes)",
      url: "https://pinedo-landes.fr",
      icon: "assets/platforms/pinedo.svg",
    },
    {
      id: "cerdanel",
      name: "Portail Cerdanel (Pyrénées-Orientales)",
      url: "https://portail-cerdanel.fr",
      icon: DEFAULT_LOGO,
    },
    {
      id: "sablevent",
      name: "Sablevent (Vendée)",
      url: "https://sablevent-vendee.fr",
      icon: "assets/platforms/sablevent.png",
    },
    {
      id: "seinea",
      name: "Seinéa Lycées (Île-de-France)",
      url: "https://seinea-lycees.fr",
      icon: "assets/platforms/seinea.svg",
      matrixUrl: "https://matrix.seinea-lycees.fr",
    },
    {
      id: "vignolis",
      name: "Vignolis (Côte-d'Or)",
      url: "https://vignolis-ecoles.fr",
      icon: "assets/platforms/vignolis.png",
    },
    {
      id: "volcanelle",
      name: "Volcanelle (Cantal)",
      url: "https://volcanelle-cantal.fr",
      icon: "assets/platforms/volcanelle.svg",
    },
    // The demo platform of scripts/run listens on these two loopback ports, one school on each. Each name starts
    // with its school, so that the two rows stay apart where a narrow window cuts them.
    {
      id: "dev-local-47801",
      name: "Développement — Lycée des Tilleuls (démo locale, port 47801)",
      url: "http://127.0.0.1:47801",
      source: "manual",
    },
    {
      id: "dev-local-47802",
      name: "Développement — Collège Les Hauts-Prés (démo locale, port 47802)",
      url: "http://127.0.0.1:47802",
      source: "manual",
    },
  ],
};

/** The raw rows, in the order the picker keeps. */
export const RAW_PLATFORMS: readonly RawPlatformEntry[] = PLATFORM_LIST.platforms;
