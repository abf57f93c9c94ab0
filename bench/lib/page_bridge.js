// The page's bridge as the desktop program would answer a returning user, with no native side at all: every command
// answers at once from the records below (taken from the program against the local platform's demo pupil). With it,
// the bare window shows what the program shows, so its times are those of the page and the web view alone.
// The sign-in bench renames the "restore_session" answer to "login" (no saved session: the sign-in screen shows, and
// the sign-in answers that session). A bench that plays a network's latency sets `window.__benchLatency` before this
// script, to the milliseconds each command waits before its answer (the platform's round trips behind it).
(() => {
  const latency = window.__benchLatency || {};
  const answer = (cmd) =>
    latency[cmd] > 0
      ? new Promise((resolve) => setTimeout(() => resolve(answers[cmd]), latency[cmd]))
      : Promise.resolve(answers[cmd]);
  const answers = {
    "get_establishment_config": {
      "server": {
        "url": "https://ent.invalid"
      },
      "features": {
        "chat": true,
        "notifications": true,
        "videoconference": true,
        "matrix": false
      }
    },
    "restore_session": {
      "server_url": "https://ent.invalid",
      "user": {
        "userId": "b7e41f0a-6c2d-4a9e-93f1-2d8c5a0e7b41",
        "username": "Léa Martin",
        "firstName": "Léa",
        "lastName": "Martin",
        "type": "ELEVE",
        "birthDate": "2009-04-17",
        "classNames": [
          "2nde 3"
        ],
        "classes": [
          "9b2d4c71-0e5a-4f3b-8c27-61d0a9e4b302"
        ],
        "email": "demo.eleve@tilleuls.ent.test",
        "federated": false,
        "groupsIds": [
          "9b2d4c71-0e5a-4f3b-8c27-61d0a9e4b302"
        ],
        "hasPw": true,
        "level": "SECONDE GENERALE ET TECHNOLOGIQUE",
        "login": "demo.eleve",
        "structureNames": [
          "Lycée des Tilleuls"
        ],
        "structures": [
          "5e0c7a1b-3f42-4d8e-9b61-0a7c2d4e8f11"
        ],
        "uai": [
          "0399101K"
        ]
      }
    },
    "get_ent_theme": {
      "skin": "tilleuls",
      "headerColor": "#173f66",
      "siderColor": "#eef3f8",
      "primaryColor": "#1f6fb2",
      "secondaryColor": "#2A9CC8"
    },
    "get_dashboard": {
      "next_course": {
        "subjectId": "Histoire-Géographie",
        "roomLabels": [
          "A11"
        ],
        "startDate": "2026-12-15T08:00:00",
        "endDate": "2026-12-15T09:00:00",
        "teacherIds": [
          "d41e8b63-2a7c-4f90-b5e3-9c06f1a27d83"
        ]
      },
      "homework": [
        {
          "id": 202612140,
          "subject_id": "Espagnol LV2",
          "due_date": "2026-12-14",
          "description": "<p>Compte rendu du TP : <b>à rendre sur papier</b>.</p>",
          "color": "#c23a78",
          "is_published": true
        },
        {
          "id": 202612150,
          "subject_id": "Physique-Chimie",
          "due_date": "2026-12-15",
          "description": "<p>Réviser pour l’évaluation : repères chronologiques et carte.</p>",
          "color": "#1e9a8a",
          "is_published": true
        },
        {
          "id": 202612151,
          "subject_id": "Espagnol LV2",
          "due_date": "2026-12-15",
          "description": "<p>Rédiger un paragraphe argumenté (15 lignes).</p>",
          "color": "#c23a78",
          "is_published": true
        },
        {
          "id": 202612160,
          "subject_id": "Français",
          "due_date": "2026-12-16",
          "description": "<p>Rédiger un paragraphe argumenté (15 lignes).</p>",
          "color": "#c2523a",
          "is_published": true
        },
        {
          "id": 202612170,
          "subject_id": "SES",
          "due_date": "2026-12-17",
          "description": "<p>Exercices 3 et 4 page 112.</p>",
          "color": "#5a6b7c",
          "is_published": true
        },
        {
          "id": 202612180,
          "subject_id": "SVT",
          "due_date": "2026-12-18",
          "description": "<p>Relire le chapitre 5 et préparer les questions de l’activité&nbsp;2.</p>",
          "color": "#4f9a2f",
          "is_published": true
        },
        {
          "id": 202612181,
          "subject_id": "SES",
          "due_date": "2026-12-18",
          "description": "<p>Apprendre le vocabulaire de l’unité 4 (liste distribuée en classe).</p>",
          "color": "#5a6b7c",
          "is_published": true
        },
        {
          "id": 202612190,
          "subject_id": "Histoire-Géographie",
          "due_date": "2026-12-19",
          "description": "<p>Apprendre le vocabulaire de l’unité 4 (liste distribuée en classe).</p>",
          "color": "#a4772c",
          "is_published": true
        },
        {
          "id": 202612210,
          "subject_id": "EPS",
          "due_date": "2026-12-21",
          "description": "<p>Compte rendu du TP : <b>à rendre sur papier</b>.</p>",
          "color": "#d48a18",
          "is_published": true
        },
        {
          "id": 202612211,
          "subject_id": "SNT",
          "due_date": "2026-12-21",
          "description": "<p>Réviser pour l’évaluation : repères chronologiques et carte.</p>",
          "color": "#2f6f9a",
          "is_published": true
        },
        {
          "id": 202612220,
          "subject_id": "Anglais LV1",
          "due_date": "2026-12-22",
          "description": "<p>Réviser pour l’évaluation : repères chronologiques et carte.</p>",
          "color": "#7c4fc4",
          "is_published": true
        },
        {
          "id": 202612230,
          "subject_id": "Mathématiques",
          "due_date": "2026-12-23",
          "description": "<p>Rédiger un paragraphe argumenté (15 lignes).</p>",
          "color": "#3f7fd1",
          "is_published": true
        },
        {
          "id": 202612240,
          "subject_id": "Espagnol LV2",
          "due_date": "2026-12-24",
          "description": "<p>Exercices 3 et 4 page 112.</p>",
          "color": "#c23a78",
          "is_published": true
        },
        {
          "id": 202612241,
          "subject_id": "Mathématiques",
          "due_date": "2026-12-24",
          "description": "<p>Relire le chapitre 5 et préparer les questions de l’activité&nbsp;2.</p>",
          "color": "#3f7fd1",
          "is_published": true
        },
        {
          "id": 202612250,
          "subject_id": "Physique-Chimie",
          "due_date": "2026-12-25",
          "description": "<p>Relire le chapitre 5 et préparer les questions de l’activité&nbsp;2.</p>",
          "color": "#1e9a8a",
          "is_published": true
        },
        {
          "id": 202612260,
          "subject_id": "Français",
          "due_date": "2026-12-26",
          "description": "<p>Apprendre le vocabulaire de l’unité 4 (liste distribuée en classe).</p>",
          "color": "#c2523a",
          "is_published": true
        },
        {
          "id": 202612280,
          "subject_id": "SVT",
          "due_date": "2026-12-28",
          "description": "<p>Compte rendu du TP : <b>à rendre sur papier</b>.</p>",
          "color": "#4f9a2f",
          "is_published": true
        }
      ],
      "notifications": [
        {
          "type": "MESSAGERIE",
          "event-type": "SEND-MESSAGE",
          "message": "<p>Vous avez reçu un message de <b>Claire Roussel</b> : « Sortie au musée jeudi »</p>",
          "date": {
            "$date": 1797264376588
          },
          "_id": "tl-tilleuls-1",
          "params": {},
          "sender": "d41e8b63-2a7c-4f90-b5e3-9c06f1a27d83"
        },
        {
          "type": "HOMEWORKS",
          "event-type": "CREATE",
          "message": "<p><b>Claire Roussel</b> a donné un nouveau devoir en <b>Mathématiques</b>.</p>",
          "date": {
            "$date": 1797257176588
          },
          "_id": "tl-tilleuls-2",
          "params": {},
          "sender": "d41e8b63-2a7c-4f90-b5e3-9c06f1a27d83"
        },
        {
          "type": "NEWS",
          "event-type": "NEWS-PUBLISH",
          "message": "<p>Actualité de l’établissement : le foyer des élèves sera fermé vendredi midi.</p>",
          "date": {
            "$date": 1797174376588
          },
          "_id": "tl-tilleuls-3",
          "params": {},
          "sender": null
        },
        {
          "type": "COMPETENCES",
          "event-type": "EVALUATION",
          "message": "<p>Une nouvelle évaluation « Fonctions affines » est disponible.</p>",
          "date": {
            "$date": 1797087976588
          },
          "_id": "tl-tilleuls-4",
          "params": {},
          "sender": "d41e8b63-2a7c-4f90-b5e3-9c06f1a27d83"
        },
        {
          "type": "EDT",
          "event-type": "CHANGE",
          "message": "<p>Changement de salle : le cours d’anglais de jeudi aura lieu en salle C04.</p>",
          "date": {
            "$date": 1797073576588
          },
          "_id": "tl-tilleuls-5",
          "params": {},
          "sender": null
        },
        {
          "type": "BLOG",
          "event-type": "POST",
          "message": "<p><b>Lucas Bernard</b> a publié un billet sur le blog du CDI : « Sélection de romans d’hiver ».</p>",
          "date": {
            "$date": 1796997976588
          },
          "_id": "tl-tilleuls-6",
          "params": {},
          "sender": "c3a95d27-81f4-4be0-a6d2-7f19e04b5c62"
        }
      ],
      "chat_rooms": [
        {
          "_id": "room-tilleuls-dm-classmate",
          "type": "dm",
          "title": "Lucas Bernard",
          "name": null,
          "lastMessageAt": 1797265516588,
          "unread": 3
        },
        {
          "_id": "room-tilleuls-class",
          "type": "group",
          "title": null,
          "name": "2nde 3 — vie de classe",
          "lastMessageAt": 1797164176588,
          "unread": 0
        },
        {
          "_id": "room-tilleuls-dm-teacher",
          "type": "dm",
          "title": "Mme Roussel",
          "name": null,
          "lastMessageAt": 1797257176588,
          "unread": 1
        },
        {
          "_id": "room-tilleuls-club",
          "type": "group",
          "title": null,
          "name": "Club théâtre",
          "lastMessageAt": 1796923576588,
          "unread": 0
        }
      ],
      "failed": {
        "next_course": false,
        "homework": false,
        "notifications": false,
        "chat_rooms": false
      }
    }
  };
  let next = 1;
  window.__korvane = {
    invoke(cmd) {
      if (cmd in answers) return answer(cmd);
      if (cmd === "event.listen") return Promise.resolve(next++);
      if (cmd === "updater.check") return Promise.reject("Error resolving the update host");
      return Promise.resolve(null);
    },
    transformCallback() {
      return next++;
    },
    unregisterCallback() {},
    unregisterListener() {},
  };
})();
